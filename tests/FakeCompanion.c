/* Stands in for a companion program (the updater) in tests: notes each start
   with its argument count in started.log beside itself, then waits until it
   is told to end. */
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    (void)argv;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    char* slash = strrchr(self, '/');
    if (!slash) return 1;
    strcpy(slash + 1, "started.log");
    FILE* log = fopen(self, "a");
    if (!log) return 1;
    fprintf(log, "args=%d\n", argc - 1);
    fclose(log);
    for (;;) pause();
}

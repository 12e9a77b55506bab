#include "platform/JsonText.h"

#include <memory>

namespace platform {

namespace {

// The writer escapes every control character inside strings, so a line end
// only ever comes as a character of its own or at the end of a structural
// chunk ("{\n", ",\n", ...): that is the one place to look for it.
class CrLfOutput : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit CrLfOutput(std::string& out) : out_(out) {}

    void write_character(char c) override {
        if (c == '\n') out_ += '\r';
        out_ += c;
    }

    void write_characters(const char* s, std::size_t length) override {
        if (length != 0 && s[length - 1] == '\n') {
            out_.append(s, length - 1);
            out_.append("\r\n", 2);
        } else {
            out_.append(s, length);
        }
    }

private:
    std::string& out_;
};

} // namespace

std::string DumpJsonCrLf(const nlohmann::json& document, int indent, nlohmann::json::error_handler_t handler) {
    std::string out;
    nlohmann::detail::serializer<nlohmann::json> s(std::make_shared<CrLfOutput>(out), ' ', handler);
    s.dump(document, indent >= 0, false, static_cast<unsigned int>(indent >= 0 ? indent : 0));
    return out;
}

} // namespace platform

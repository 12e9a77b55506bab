/*
 * Turns GIF bytes into a list of full-size pictures. DecodeGif walks the blocks through a Reader,
 * has Lzw unpack each image into colour indices and draws them on one canvas that lives across
 * frames, storing a copy per frame. A graphic control block sets the delay, transparent index and
 * disposal for the next image only; they are reset after each one. Running out of bytes ends the
 * walk, and frames already finished are kept.
 */
#include "ui/GifDecoder.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace ui {
namespace {

// A cursor over bytes owned by the caller, which must outlive it. Reading past the end gives 0 and
// sets a failure flag that stays set, so callers may read several fields and test once.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& d) : d_(d) {}
    bool Has(size_t n) const { return pos_ + n <= d_.size(); }
    std::uint8_t U8() { return Has(1) ? d_[pos_++] : (fail_ = true, 0); }
    // Low byte first: 0x40 0x01 gives 320.
    int U16() { int lo = U8(); return lo | (U8() << 8); }
    void Skip(size_t n) { if (Has(n)) pos_ += n; else { pos_ = d_.size(); fail_ = true; } }
    bool Failed() const { return fail_; }
    // The data sub-blocks that follow, joined.
    std::vector<std::uint8_t> Blocks() {
        std::vector<std::uint8_t> out;
        for (;;) {
            const std::uint8_t n = U8();
            if (fail_ || n == 0) break;
            // A sub-block cut short is dropped whole; those before it are still returned.
            if (!Has(n)) { fail_ = true; break; }
            out.insert(out.end(), d_.begin() + static_cast<long>(pos_), d_.begin() + static_cast<long>(pos_ + n));
            pos_ += n;
        }
        return out;
    }

private:
    const std::vector<std::uint8_t>& d_;
    size_t pos_ = 0;
    bool fail_ = false;
};

std::vector<std::uint32_t> ReadTable(Reader& r, int entries) {
    std::vector<std::uint32_t> t(static_cast<size_t>(entries));
    for (auto& c : t) {
        const std::uint32_t red = r.U8(), green = r.U8(), blue = r.U8();
        c = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
    return t;
}

// LZW codes to colour indices; at most `count` of them.
std::vector<std::uint8_t> Lzw(const std::vector<std::uint8_t>& in, int minCode, size_t count) {
    std::vector<std::uint8_t> out;
    if (minCode < 2 || minCode > 8) return out;
    out.reserve(count);
    // With minCode 2, clear is 4, end is 5, the first free code is 6 and codes start 3 bits wide.
    const int clear = 1 << minCode, end = clear + 1;
    // Each entry is an earlier code's string plus one last byte. Codes have at most 12 bits, hence
    // 4096 entries.
    std::vector<std::uint16_t> prefix(4096);
    std::vector<std::uint8_t> suffix(4096), stack;
    stack.reserve(4096);
    for (int i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    int size = minCode + 1, next = end + 1, prev = -1;
    std::uint32_t bits = 0;
    int have = 0;
    size_t at = 0;
    while (out.size() < count) {
        while (have < size && at < in.size()) {
            bits |= static_cast<std::uint32_t>(in[at++]) << have;
            have += 8;
        }
        if (have < size) break;
        int code = static_cast<int>(bits & ((1u << size) - 1));
        bits >>= size;
        have -= size;
        if (code == clear) {
            size = minCode + 1;
            next = end + 1;
            prev = -1;
            continue;
        }
        if (code == end) break;
        // The first code after a clear must be a plain colour; there is no previous string to
        // extend, so no entry is added.
        if (prev < 0) {
            if (code >= clear) break;
            out.push_back(static_cast<std::uint8_t>(code));
            prev = code;
            continue;
        }
        int cur = code;
        stack.clear();
        if (code >= next) {
            if (code > next) break;   // not a code yet: a broken stream
            // The code about to be defined may already be used: it stands for the previous string
            // plus that string's own first byte. With minCode 2, the codes 1, 6 give 1 and then 1
            // 1.
            cur = prev;
        }
        // A prefix is a smaller code than its entry, so this walk ends at a plain colour. It
        // yields the bytes last to first, hence the reverse copy below.
        while (cur >= clear) {
            stack.push_back(suffix[static_cast<size_t>(cur)]);
            cur = prefix[static_cast<size_t>(cur)];
        }
        const std::uint8_t first = static_cast<std::uint8_t>(cur);
        stack.push_back(first);
        for (auto it = stack.rbegin(); it != stack.rend() && out.size() < count; ++it) out.push_back(*it);
        if (code >= next && out.size() < count) out.push_back(first);
        if (next < 4096) {
            prefix[static_cast<size_t>(next)] = static_cast<std::uint16_t>(prev);
            suffix[static_cast<size_t>(next)] = first;
            ++next;
            // Codes widen once the next free one no longer fits: after entry 7 is added, 3 bits
            // become 4. At 12 bits the width stays until a clear.
            if (next == (1 << size) && size < 12) ++size;
        }
        prev = code;
    }
    return out;
}

} // namespace

GifImage DecodeGif(const std::vector<std::uint8_t>& data) {
    GifImage img;
    Reader r(data);
    // 13 bytes are the signature and the screen header, so the header reads below cannot run out.
    if (!r.Has(13) || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return img;
    r.Skip(6);
    const int w = r.U16(), h = r.U16();
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return img;
    const std::uint8_t flags = r.U8();
    r.Skip(2);   // background index, aspect
    std::vector<std::uint32_t> global;
    // The low three bits give 2 to 256 entries; a value of 7 means 2 << 7 = 256.
    if (flags & 0x80) global = ReadTable(r, 2 << (flags & 7));
    img.width = w;
    img.height = h;
    std::vector<std::uint32_t> canvas(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    int delay = 100, transparent = -1, disposal = 0;
    while (!r.Failed() && r.Has(1)) {
        const std::uint8_t kind = r.U8();
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            const std::uint8_t label = r.U8();
            std::vector<std::uint8_t> block = r.Blocks();
            // Other extensions are read and dropped, which keeps the cursor on a block boundary.
            if (label == 0xF9 && block.size() >= 4) {
                disposal = (block[0] >> 2) & 7;
                const int d = (block[1] | (block[2] << 8)) * 10;
                delay = d >= 20 ? d : 100;   // as browsers do for 0 and 10 ms
                transparent = (block[0] & 1) ? block[3] : -1;
            }
            continue;
        }
        if (kind != 0x2C) break;
        const int fx = r.U16(), fy = r.U16(), fw = r.U16(), fh = r.U16();
        const std::uint8_t f = r.U8();
        std::vector<std::uint32_t> local;
        if (f & 0x80) local = ReadTable(r, 2 << (f & 7));
        const auto& table = local.empty() ? global : local;
        const int minCode = r.U8();
        const std::vector<std::uint8_t> codes = r.Blocks();
        if (r.Failed() && codes.empty()) break;
        const std::vector<std::uint8_t> index = Lzw(codes, minCode, static_cast<size_t>(fw) * static_cast<size_t>(fh));
        // Must be taken before drawing; disposal 3 puts this picture back afterwards.
        const std::vector<std::uint32_t> before = disposal == 3 ? canvas : std::vector<std::uint32_t>();
        // Interlaced rows come in four passes.
        std::vector<int> rows;
        if (f & 0x40) {
            // For 8 rows the order is 0, 4, 2, 6, 1, 3, 5, 7.
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < fh; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)) rows.push_back(y);
        } else {
            for (int y = 0; y < fh; ++y) rows.push_back(y);
        }
        for (size_t i = 0; i < index.size(); ++i) {
            const int row = rows[i / static_cast<size_t>(fw)];
            const int x = fx + static_cast<int>(i % static_cast<size_t>(fw)), y = fy + row;
            // Skipped pixels keep what earlier frames left on the canvas. A transparent value of
            // -1 matches no index.
            if (x >= w || y >= h || index[i] == transparent || index[i] >= table.size()) continue;
            canvas[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = table[index[i]];
        }
        // Stored before disposal, which only prepares the canvas for the next frame.
        img.frames.push_back(GifFrame{canvas, delay});
        if (disposal == 2) {
            for (int y = std::max(0, fy); y < std::min(h, fy + fh); ++y)
                for (int x = std::max(0, fx); x < std::min(w, fx + fw); ++x)
                    canvas[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 0;
        } else if (disposal == 3) {
            canvas = before;
        }
        delay = 100;
        transparent = -1;
        disposal = 0;
    }
    if (img.frames.empty()) img = GifImage{};
    return img;
}

GifImage LoadGif(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return GifImage{};
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeGif(data);
}

} // namespace ui

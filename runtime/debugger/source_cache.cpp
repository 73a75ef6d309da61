// The source viewer's line cache (see source_cache.h).
#include "runtime/debugger/source_cache.h"

#include <algorithm>
#include <cstring>

namespace vok {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kEofByte = 0x1A;

}  // namespace

void LineCache::open(const SourceIo& io, int handle, std::int64_t size) {
    io_ = io;
    handle_ = handle;
    size_ = size;
    if (handle < 0) {
        // No file: one end-of-file byte, so the window shows one empty line.
        bytes_[0] = kEofByte;
        valid_ = 1;
        offset_ = 0;
        first_line_ = 1;
        eof_ = true;
        index();
        return;
    }
    fill(0, 1);
}

std::int64_t LineCache::read_at(std::int64_t offset, std::uint8_t* to, int n) {
    if (handle_ < 0 || n <= 0 || io_.seek(handle_, 0, offset) != offset) return 0;
    return io_.read(handle_, static_cast<std::uint32_t>(n), to);
}

bool LineCache::fill(std::int64_t offset, std::uint32_t line) {
    offset_ = offset;
    first_line_ = line;
    valid_ = static_cast<int>(read_at(offset, bytes_, kSourceWindowBytes));
    eof_ = valid_ == 0 || offset + valid_ >= size_;
    index();
    return lines_ > 0;
}

void LineCache::index() {
    lines_ = 0;
    starts_[0] = 0;
    long_line_ = false;
    for (int i = 0; i < valid_ && lines_ < kSourceWindowLines; ++i)
        if (bytes_[i] == kLf) starts_[++lines_] = static_cast<std::uint16_t>(i + 1);
    // A window of more lines than it indexes ends at its last indexed line, whatever it read.
    if (lines_ == kSourceWindowLines && starts_[lines_] < valid_) eof_ = false;
    if (lines_ < kSourceWindowLines && starts_[lines_] < valid_ && (eof_ || lines_ == 0)) {
        // The file's last line without its LF, or one line longer than the whole window
        // (its end lies further on in the file).
        long_line_ = lines_ == 0 && !eof_;
        starts_[++lines_] = static_cast<std::uint16_t>(valid_);
    }
}

std::int64_t LineCache::skip_long_line(std::int64_t from) {
    // The window's bytes serve as scratch: the window is filled anew after this.
    for (;;) {
        std::int64_t got = read_at(from, bytes_, kSourceWindowBytes);
        if (got <= 0) return -1;
        const std::uint8_t* lf = static_cast<const std::uint8_t*>(std::memchr(bytes_, kLf, static_cast<std::size_t>(got)));
        if (lf) return from + (lf - bytes_) + 1;
        from += got;
    }
}

bool LineCache::forward() {
    if (eof_ || lines_ == 0) return false;
    if (long_line_) {
        std::int64_t next = skip_long_line(offset_ + valid_);
        if (next < 0 || next >= size_) {
            // The long line is the file's last: the window keeps it.
            fill(offset_, first_line_);
            eof_ = true;
            lines_ = 1;
            return false;
        }
        return fill(next, first_line_ + 1);
    }
    return fill(offset_ + starts_[lines_], first_line_ + static_cast<std::uint32_t>(lines_));
}

bool LineCache::backward() {
    // The bytes before the window, ending with the LF of the line above it.
    std::int64_t from = std::max<std::int64_t>(0, offset_ - kSourceWindowBytes);
    int len = static_cast<int>(offset_ - from);
    if (len <= 0 || read_at(from, bytes_, len) != len) return fill(0, 1);
    // Starts of the whole lines in those bytes; a first partial line is left out.
    int starts[kSourceWindowBytes];
    int count = 0;
    if (from == 0) starts[count++] = 0;
    for (int i = 0; i + 1 < len; ++i)
        if (bytes_[i] == kLf) starts[count++] = i + 1;
    if (count == 0) {
        // The line above is longer than the window: its start lies further back.
        std::int64_t pos = from;
        std::int64_t start = 0;
        while (pos > 0) {
            std::int64_t s = std::max<std::int64_t>(0, pos - kSourceWindowBytes);
            int n = static_cast<int>(pos - s);
            if (read_at(s, bytes_, n) != n) break;
            const std::uint8_t* p = bytes_ + n;
            while (p > bytes_ && p[-1] != kLf) --p;
            if (p > bytes_) {
                start = s + (p - bytes_);
                break;
            }
            pos = s;
        }
        return fill(start, first_line_ - 1);
    }
    int take = std::min(count, kSourceWindowLines);
    return fill(from + starts[count - take], first_line_ - static_cast<std::uint32_t>(take));
}

bool LineCache::load(std::uint32_t n, std::uint32_t keep) {
    if (n == 0) return false;
    for (;;) {
        if (n >= first_line_ && n < first_line_ + static_cast<std::uint32_t>(lines_)) return true;
        if (n < first_line_) {
            if (n == 1 || first_line_ <= 1 || !backward()) {
                if (!fill(0, 1)) return false;
            }
            continue;
        }
        if (eof_) return false;
        // Begin the new window at the line the caller still shows, when that moves it on.
        if (keep > first_line_ && keep <= n && keep < first_line_ + static_cast<std::uint32_t>(lines_) &&
            !long_line_) {
            fill(offset_ + starts_[keep - first_line_], keep);
            continue;
        }
        if (!forward()) return n >= first_line_ && n < first_line_ + static_cast<std::uint32_t>(lines_);
    }
}

std::string_view LineCache::raw_line(std::uint32_t n) const {
    if (n < first_line_ || n >= first_line_ + static_cast<std::uint32_t>(lines_)) return {};
    int i = static_cast<int>(n - first_line_);
    int b = starts_[i];
    int e = starts_[i + 1];
    if (e > b && bytes_[e - 1] == kLf) --e;
    return {reinterpret_cast<const char*>(bytes_) + b, static_cast<std::size_t>(e - b)};
}

std::uint32_t LineCache::last_line() {
    while (!eof_ && forward()) {
    }
    return first_line_ + static_cast<std::uint32_t>(lines_) - 1;
}

std::string line_text(std::string_view raw) {
    std::string out;
    for (char c : raw) {
        std::uint8_t b = static_cast<std::uint8_t>(c);
        if (b == kLf || b == 13 || b == kEofByte || b == 0x8D) break;
        if (b == '\t') {
            for (int k = 0; k < kSourceTabWidth && static_cast<int>(out.size()) < kSourceLineText; ++k) out += ' ';
        } else {
            out += c;
        }
        if (static_cast<int>(out.size()) >= kSourceLineText) break;
    }
    return out;
}

}  // namespace vok

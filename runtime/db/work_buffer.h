// The work buffer of the commands that copy records in bulk (PACK, APPEND FROM and COPY TO
// of text files): taken from the memory arena for one command and given back at its end.
#pragma once
#include <cstdint>

#include "platform/arena.h"
#include "platform/rt_error.h"

namespace vok {

inline constexpr std::uint32_t kWorkBufferBytes = 30000;
inline constexpr std::uint32_t kWorkBufferSlack = 1024;   // left free for everything else
inline constexpr std::uint32_t kWorkBufferMin = 256;      // a smaller one is error 97

// 30000 bytes, or the largest free block less 1024 bytes when less is free; error 97 when
// that is 255 bytes or less or cannot be had.
struct WorkBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    WorkBuffer() {
        std::uint32_t n = kWorkBufferBytes;
        const std::uint32_t largest = fmbuf_largest_free();
        if (largest < n + kWorkBufferSlack) n = largest > kWorkBufferSlack ? largest - kWorkBufferSlack : 0;
        if (n < kWorkBufferMin) rt_error(ERR_NO_MEMORY);
        data = static_cast<std::uint8_t*>(fmbuf_alloc(n));
        if (!data) rt_error(ERR_NO_MEMORY);
        size = n;
    }
    ~WorkBuffer() { fmbuf_free(data); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
};

}  // namespace vok

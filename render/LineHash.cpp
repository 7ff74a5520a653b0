/*
 * Hashes page lines with libsodium's keyed short hash under a random key drawn on first use and
 * kept for the process.
 */
#include "LineHash.h"

#include <array>
#include <stdexcept>

#include <sodium.h>

namespace {
using TKey = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

const TKey& Key()
{
    // A function-local static is initialized once even with concurrent callers; if sodium_init
    // fails, the exception leaves and a later call tries again.
    static const TKey key = [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
        TKey drawn;
        randombytes_buf(drawn.data(), drawn.size());
        return drawn;
    }();
    return key;
}
}  // namespace

std::uint64_t qbLineHash(std::string_view line)
{
    static_assert(crypto_shorthash_BYTES == sizeof(std::uint64_t));
    std::uint64_t hash = 0;
    crypto_shorthash(reinterpret_cast<unsigned char*>(&hash), reinterpret_cast<const unsigned char*>(line.data()),
                     line.size(), Key().data());
    return hash;
}

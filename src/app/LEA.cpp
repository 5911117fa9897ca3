#include "app/LEA.h"

#include "db/TextCodec.h"

#include <bit>

namespace velora {

namespace {

// The constants are "nothing up my sleeve" numbers, derived exactly (integer arithmetic, no
// floating point, so every compiler and platform gets the same bits):
//   initial state  = the first 32 bits of the fractional parts of the square roots of the first
//                    16 primes (2 … 53); the first eight are SHA-256's initial hash values;
//   table          = the first 32 bits of the fractional parts of the cube roots of the first
//                    256 primes (2 … 1619); the first 64 are SHA-256's round constants.
// floor(frac(p^(1/k)) * 2^32) = floor((p * 2^(32k))^(1/k)) mod 2^32, found by bisection.

// Unsigned integer of 6 x 32 bits, little-endian limbs: wide enough for r^3 with r < 2^44.
struct Wide
{
    std::array<std::uint32_t, 6> limb{};

    constexpr Wide mul(std::uint64_t m) const
    {
        Wide out;
        const std::uint64_t parts[2] = {m & 0xFFFFFFFFu, m >> 32};
        for (int pi = 0; pi < 2; ++pi) {
            std::uint64_t carry = 0;
            for (int i = 0; i + pi < 6; ++i) {
                const std::uint64_t cur =
                    std::uint64_t(out.limb[i + pi]) + std::uint64_t(limb[i]) * parts[pi] + carry;
                out.limb[i + pi] = std::uint32_t(cur);
                carry = cur >> 32;
            }
        }
        return out;
    }
    constexpr bool lessOrEqual(const Wide &o) const
    {
        for (int i = 5; i >= 0; --i)
            if (limb[i] != o.limb[i])
                return limb[i] < o.limb[i];
        return true;
    }
};

constexpr std::uint32_t fractionBitsOfRoot(std::uint32_t p, int k)
{
    Wide target; // p * 2^(32k)
    target.limb[k] = p;
    std::uint64_t lo = 0, hi = std::uint64_t(1) << 44; // p < 2^11: the root stays below 2^(11/k + 32)
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        Wide pow;
        pow.limb[0] = 1;
        for (int i = 0; i < k; ++i)
            pow = pow.mul(mid);
        if (pow.lessOrEqual(target))
            lo = mid;
        else
            hi = mid;
    }
    return std::uint32_t(lo);
}

template <int N> constexpr std::array<std::uint32_t, N> firstPrimes()
{
    std::array<std::uint32_t, N> primes{};
    int n = 0;
    for (std::uint32_t c = 2; n < N; ++c) {
        bool prime = true;
        for (int i = 0; i < n && primes[i] * primes[i] <= c; ++i)
            if (c % primes[i] == 0)
                prime = false;
        if (prime)
            primes[n++] = c;
    }
    return primes;
}

constexpr LeaState makeInitialState()
{
    const auto primes = firstPrimes<16>();
    LeaState s{};
    for (int i = 0; i < 16; ++i)
        s[i] = fractionBitsOfRoot(primes[i], 2);
    return s;
}

constexpr std::array<std::uint32_t, 256> makeTable()
{
    const auto primes = firstPrimes<256>();
    std::array<std::uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = fractionBitsOfRoot(primes[i], 3);
    return t;
}

constexpr LeaState kInitial = makeInitialState();
// Published SHA-256 values: the derivation above is the documented one.
static_assert(kInitial[0] == 0x6a09e667u && kInitial[3] == 0xa54ff53au && kInitial[7] == 0x5be0cd19u);

// Too long for the compiler's constant evaluation: computed once, on first use (the tests check
// it against SHA-256's round constants).
const std::array<std::uint32_t, 256> &tableOnce()
{
    static const std::array<std::uint32_t, 256> t = makeTable();
    return t;
}

// Rotation of each of the sixteen steps of a round.
constexpr int kRotation[16] = {5, 9, 13, 19, 3, 8, 14, 21, 6, 11, 17, 24, 7, 10, 16, 23};

constexpr std::uint32_t combine(int f, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    switch (f) {
    case 0:
        return (x & y) | (~x & z);
    case 1:
        return (x & z) | (y & ~z);
    case 2:
        return x ^ y ^ z;
    default:
        return y ^ (x | ~z);
    }
}

void compress(LeaState &s, const unsigned char *block, const std::array<std::uint32_t, 256> &kTable)
{
    std::uint32_t w[16];
    for (int j = 0; j < 16; ++j)
        w[j] = std::uint32_t(block[4 * j]) | std::uint32_t(block[4 * j + 1]) << 8 |
               std::uint32_t(block[4 * j + 2]) << 16 | std::uint32_t(block[4 * j + 3]) << 24;

    for (int i = 0; i < 16; ++i) {
        // Round i draws its table entries with the four bytes of block word i.
        const std::uint32_t selector = w[i];
        for (int j = 0; j < 16; ++j) {
            const unsigned b1 = (selector >> (8 * (j & 3))) & 0xFFu;
            const unsigned b2 = ((selector >> (8 * ((j + 2) & 3))) & 0xFFu) ^ unsigned(j << 4);
            const std::uint32_t f =
                combine(j >> 2, s[(j + 1) & 15], s[(j + 6) & 15], w[(i + j) & 15] ^ kTable[b1]);
            const std::uint32_t sum = s[j] + f + kTable[b2] + w[j];
            // The last step of each group of four adds its own unrotated sum; the others the
            // previous state word (state word 15 for step 0).
            const std::uint32_t addend = (j & 3) == 3 ? sum : s[(j + 15) & 15];
            s[j] = std::rotl(sum, kRotation[j]) + addend;
        }
    }
}

} // namespace

namespace lea {
const LeaState &initialState()
{
    return kInitial;
}
const std::array<std::uint32_t, 256> &table()
{
    return tableOnce();
}
} // namespace lea

LeaState HashStr(const QByteArray &ansiBytes)
{
    // 0x80 then zeros to the end of the block, no length: (len div 64) + 1 blocks, always.
    QByteArray data = ansiBytes;
    data.append(char(0x80));
    data.append(QByteArray((64 - data.size() % 64) % 64, '\0'));

    LeaState s = kInitial;
    const auto &t = tableOnce();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    for (qsizetype off = 0; off < data.size(); off += 64)
        compress(s, bytes + off, t);
    return s;
}

LeaState HashStr(const QString &text)
{
    return HashStr(db::encodeWin1252(text));
}

QString HashToString(const LeaState &state)
{
    QString out;
    out.reserve(32);
    for (int i = 0; i < 4; ++i)
        out += QString::number(state[i], 16).rightJustified(8, u'0').toUpper();
    return out;
}

} // namespace velora

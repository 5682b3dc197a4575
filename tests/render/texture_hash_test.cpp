// The keyed hash of texture names against SipHash-1-3's published vectors
// and against NH and SipHash computed here from their definitions, and the
// drawing of its key from a random source that gives less than asked.
#include <gtest/gtest.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "duditex.h"

namespace {

// SipHash-1-3 of the bytes 00, 01, ..., n-1 under the key 00 01 ... 0f, for
// n = 0 to 63: the reference vectors as published with Rust's core library
// (its test of SipHasher13), each read as a little-endian word.
const uint64_t kSip13Vectors[64] = {
    0xabac0158050fc4dcULL, 0xc9f49bf37d57ca93ULL, 0x82cb9b024dc7d44dULL, 0x8bf80ab8e7ddf7fbULL,
    0xcf75576088d38328ULL, 0xdef9d52f49533b67ULL, 0xc50d2b50c59f22a7ULL, 0xd3927d989bb11140ULL,
    0x369095118d299a8eULL, 0x25a48eb36c063de4ULL, 0x79de85ee92ff097fULL, 0x70c118c1f94dc352ULL,
    0x78a384b157b4d9a2ULL, 0x306f760c1229ffa7ULL, 0x605aa111c0f95d34ULL, 0xd320d86d2a519956ULL,
    0xcc4fdd1a7d908b66ULL, 0x9cf2689063dbd80cULL, 0x8ffc389cb473e63eULL, 0xf21f9de58d297d1cULL,
    0xc0dc2f46a6cce040ULL, 0xb992abfe2b45f844ULL, 0x7ffe7b9ba320872eULL, 0x525a0e7fdae6c123ULL,
    0xf464aeb267349c8cULL, 0x45cd5928705b0979ULL, 0x3a3e35e3ca9913a5ULL, 0xa91dc74e4ade3b35ULL,
    0xfb0bed02ef6cd00dULL, 0x88d93cb44ab1e1f4ULL, 0x540f11d643c5e663ULL, 0x2370dd1f8c21d1bcULL,
    0x81157b6c16a7b60dULL, 0x4d54b9e57a8ff9bfULL, 0x759f12781f2a753eULL, 0xcea1a3bebf186b91ULL,
    0x2cf508d3ada26206ULL, 0xb6101c2da3c33057ULL, 0xb3f47496ae3a36a1ULL, 0x626b57547b108392ULL,
    0xc1d2363299e41531ULL, 0x667cc1923f1ad944ULL, 0x65704ffec8138825ULL, 0x24f280d1c28949a6ULL,
    0xc2ca1cedfaf8876bULL, 0xc2164bfc9f042196ULL, 0xa16e9c9368b1d623ULL, 0x49fb169c8b5114fdULL,
    0x9f3143f8df074c46ULL, 0xc6fdaf2412cc86b3ULL, 0x7eaf49d10a52098fULL, 0x1cf313559d292f9aULL,
    0xc44a30dda2f41f12ULL, 0x36fae98943a71ed0ULL, 0x318fb34c73f0bce6ULL, 0xa27abf3670a7e980ULL,
    0xb4bcc0db243c6d75ULL, 0x23f8d852fdb71513ULL, 0x8f035f4da67d8a08ULL, 0xd89cd0e5b7e8f148ULL,
    0xf6f4e6bcf7a644eeULL, 0xaec59ad80f1837f2ULL, 0xc3b2f6154b6694e0ULL, 0x9d199062b7bbb3a8ULL,
};

const uint64_t kVectorKey[2] = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

uint64_t Word(const unsigned char* b)
{
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i)
        w = w << 8 | b[i];
    return w;
}

// SipHash as the paper defines it, with its rounds as parameters: the
// state from the key, c rounds after each message word, d at the end.
struct RefSip {
    int c, d;
    uint64_t v[4];

    RefSip(int c_, int d_, const uint64_t k[2]) : c(c_), d(d_)
    {
        v[0] = k[0] ^ 0x736f6d6570736575ULL;  // "somepseu"
        v[1] = k[1] ^ 0x646f72616e646f6dULL;  // "dorandom"
        v[2] = k[0] ^ 0x6c7967656e657261ULL;  // "lygenera"
        v[3] = k[1] ^ 0x7465646279746573ULL;  // "tedbytes"
    }
    static uint64_t Rotl(uint64_t x, int b) { return x << b | x >> (64 - b); }
    void SipRound()
    {
        v[0] += v[1], v[2] += v[3];
        v[1] = Rotl(v[1], 13), v[3] = Rotl(v[3], 16);
        v[1] ^= v[0], v[3] ^= v[2];
        v[0] = Rotl(v[0], 32);
        v[2] += v[1], v[0] += v[3];
        v[1] = Rotl(v[1], 17), v[3] = Rotl(v[3], 21);
        v[1] ^= v[2], v[3] ^= v[0];
        v[2] = Rotl(v[2], 32);
    }
    void Compress(uint64_t m)
    {
        v[3] ^= m;
        for (int i = 0; i < c; ++i)
            SipRound();
        v[0] ^= m;
    }
    uint64_t Finish()
    {
        v[2] ^= 0xff;
        for (int i = 0; i < d; ++i)
            SipRound();
        return v[0] ^ v[1] ^ v[2] ^ v[3];
    }
    // The whole function over a message: its words, then the last bytes
    // with the length modulo 256 in the top byte.
    static uint64_t Hash(int c, int d, const uint64_t k[2], const std::vector<unsigned char>& m)
    {
        RefSip s(c, d, k);
        size_t i = 0;
        for (; i + 8 <= m.size(); i += 8)
            s.Compress(Word(&m[i]));
        unsigned char last[8] = {};
        std::copy(m.begin() + static_cast<long>(i), m.end(), last);
        last[7] = static_cast<unsigned char>(m.size());
        s.Compress(Word(last));
        return s.Finish();
    }
};

// A sum of 128 bits, as two words.
struct U128 {
    uint64_t lo = 0, hi = 0;
};

// The product of two words, from their halves of 32 bits.
U128 Multiply(uint64_t a, uint64_t b)
{
    const uint64_t a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
    U128 r;
    r.lo = (middle << 32) | (p00 & 0xffffffff);
    r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return r;
}

// NH of a chunk of 32 words under 32 words of key: the sum, modulo 2^128,
// over the pairs (2i, 2i+1) of (m[2i] + k[2i]) (m[2i+1] + k[2i+1]), each
// factor modulo 2^64.
U128 RefNH(const uint64_t m[32], const uint64_t k[32])
{
    U128 sum;
    for (int i = 0; i < 32; i += 2) {
        const U128 p = Multiply(m[i] + k[i], m[i + 1] + k[i + 1]);
        sum.lo += p.lo;
        sum.hi += p.hi + (sum.lo < p.lo ? 1 : 0);
    }
    return sum;
}

// The name hash from its definition: a short name by SipHash-1-3; a long
// one by NH of its chunks of 256 bytes, the last filled up with zeros,
// compressed low word first, with the length as the last word.
uint64_t RefNameHash(const dudi::TextureKey& key, const std::vector<unsigned char>& name)
{
    if (name.size() <= 256)
        return RefSip::Hash(1, 3, key.sip, name);
    RefSip s(1, 3, key.sip);
    for (size_t at = 0; at < name.size(); at += 256) {
        unsigned char chunk[256] = {};
        std::copy(name.begin() + static_cast<long>(at), name.begin() + static_cast<long>(std::min(name.size(), at + 256)),
                  chunk);
        uint64_t m[32];
        for (int i = 0; i < 32; ++i)
            m[i] = Word(chunk + 8 * i);
        const U128 nh = RefNH(m, key.nh);
        s.Compress(nh.lo);
        s.Compress(nh.hi);
    }
    s.Compress(name.size());
    return s.Finish();
}

std::string Text(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// SipHash-1-3 gives the published vectors, and so does the reference
// written here, which the test of the long names below rests on.
TEST(TextureNameHash, SipHashGivesTheReferenceVectors)
{
    std::vector<unsigned char> m;
    for (size_t n = 0; n < 64; ++n) {
        EXPECT_EQ(dudi::SipHash13(kVectorKey, Text(m)), kSip13Vectors[n]) << "length " << n;
        EXPECT_EQ(RefSip::Hash(1, 3, kVectorKey, m), kSip13Vectors[n]) << "length " << n;
        m.push_back(static_cast<unsigned char>(n));
    }
}

// Names up to a chunk are hashed by SipHash alone, longer ones by NH of
// their chunks first: each length around the chunks' edges, under a key
// whose words and names whose bytes make every sum and product wrap.
TEST(TextureNameHash, LongNamesGoThroughNHAsDefined)
{
    dudi::TextureKey key;
    key.sip[0] = kVectorKey[0];
    key.sip[1] = kVectorKey[1];
    for (int i = 0; i < 32; ++i)
        key.nh[i] = 0xfedcba9876543210ULL * static_cast<uint64_t>(2 * i + 1) + 0xff00000000000000ULL;
    for (const unsigned char fill : {0x00, 0x5a, 0xff}) {
        for (const size_t length : {0u, 7u, 8u, 255u, 256u, 257u, 263u, 264u, 511u, 512u, 513u, 1000u, 4099u}) {
            std::vector<unsigned char> name(length);
            for (size_t i = 0; i < length; ++i)
                name[i] = static_cast<unsigned char>(fill == 0x5a ? i * 131 + 7 : fill);
            EXPECT_EQ(dudi::NameHash(key, Text(name)), RefNameHash(key, name))
                << "length " << length << ", bytes " << int(fill);
        }
    }
    // A long name and one that differs from it in its last byte only.
    std::vector<unsigned char> a(600, 'a'), b = a;
    b.back() = 'b';
    EXPECT_NE(dudi::NameHash(key, Text(a)), dudi::NameHash(key, Text(b)));
}

namespace {

// A random source for DrawKey that a case scripts: how much it gives for
// each request and when it fails. The bytes it gives count up from 0.
struct Script {
    const char* what;
    size_t most;       // bytes given for a request at most
    int interrupted;   // requests failing with EINTR first
    size_t dryAfter;   // bytes given before it fails with failWith
    int failWith;
    bool whole;        // the key comes whole from the source
};

const Script* g_script;
size_t g_given, g_largest;
int g_interrupted;

ssize_t Scripted(void* to, size_t bytes, unsigned flags)
{
    EXPECT_EQ(flags, unsigned(GRND_NONBLOCK));
    g_largest = std::max(g_largest, bytes);
    if (g_interrupted < g_script->interrupted) {
        ++g_interrupted;
        errno = EINTR;
        return -1;
    }
    // A request of more than 256 bytes comes back short, as a signal may
    // make it.
    size_t n = std::min({bytes, g_script->most, size_t(256)});
    if (g_given >= g_script->dryAfter) {
        errno = g_script->failWith;
        return -1;
    }
    n = std::min(n, g_script->dryAfter - g_given);
    for (size_t i = 0; i < n; ++i)
        static_cast<unsigned char*>(to)[i] = static_cast<unsigned char>(g_given + i);
    g_given += n;
    return static_cast<ssize_t>(n);
}

}  // namespace

// The key is drawn whole however the source cuts it up, in requests the
// system gives whole; only a source that has nothing more to give leaves
// the key to the clock, which still differs from cache to cache.
TEST(TextureNameHash, TheKeyIsDrawnWhole)
{
    const Script scripts[] = {
        {"all at once", SIZE_MAX, 0, SIZE_MAX, 0, true},
        {"short pieces", 100, 0, SIZE_MAX, 0, true},
        {"a byte at a time after signals", 1, 3, SIZE_MAX, 0, true},
        {"no source", SIZE_MAX, 0, 0, ENOSYS, false},
        {"not ready", SIZE_MAX, 0, 0, EAGAIN, false},
        {"runs dry", 100, 0, 150, EAGAIN, false},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.what);
        g_script = &s;
        g_given = g_largest = 0;
        g_interrupted = 0;
        dudi::TextureKey key, other;
        std::memset(&key, 0, sizeof key);
        std::memset(&other, 0, sizeof other);
        EXPECT_EQ(dudi::DrawKey(key, &key, Scripted), s.whole);
        EXPECT_LE(g_largest, 256u);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&key);
        if (s.whole) {
            for (size_t i = 0; i < sizeof key; ++i)
                ASSERT_EQ(bytes[i], static_cast<unsigned char>(i)) << "byte " << i;
        } else {
            g_given = 0;
            g_interrupted = 0;
            EXPECT_FALSE(dudi::DrawKey(other, &other, Scripted));
            EXPECT_NE(std::memcmp(&key, &other, sizeof key), 0);
            EXPECT_NE(key.sip[0] | key.sip[1], 0u);
        }
    }
    // The system's own source.
    dudi::TextureKey a, b;
    ASSERT_TRUE(dudi::DrawKey(a, &a));
    ASSERT_TRUE(dudi::DrawKey(b, &b));
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
}

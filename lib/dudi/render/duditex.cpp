#include "duditex.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "dudiout.h"

namespace dudi {

namespace {

// SipHash's state, its round, and its start and end.
inline uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;
    void Round()
    {
        v0 += v1;
        v1 = Rotl(v1, 13);
        v1 ^= v0;
        v0 = Rotl(v0, 32);
        v2 += v3;
        v3 = Rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotl(v1, 17);
        v1 ^= v2;
        v2 = Rotl(v2, 32);
    }
    void Absorb(uint64_t m)
    {
        v3 ^= m;
        Round();
        v0 ^= m;
    }
};

SipState SipStart(const uint64_t key[2])
{
    return {key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL, key[0] ^ 0x6c7967656e657261ULL,
            key[1] ^ 0x7465646279746573ULL};
}

uint64_t SipEnd(SipState& st, uint64_t last)
{
    st.Absorb(last);
    st.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        st.Round();
    return st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
}

}  // namespace

uint64_t SipHash13(const uint64_t key[2], std::string_view data)
{
    SipState st = SipStart(key);
    const char* p = data.data();
    const size_t n = data.size(), whole = n & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m;
        std::memcpy(&m, p + i, 8);
        st.Absorb(m);
    }
    uint64_t last = uint64_t(n) << 56;
    for (size_t i = whole; i < n; ++i)
        last |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * (i - whole));
    return SipEnd(st, last);
}

// A long name is taken in chunks, each made 16 bytes by NH (the sum of the
// products of its word pairs, each word plus a word of the key: two
// different chunks give the same sum with a chance of 2^-64), and those
// go through SipHash with the name's length: a long name costs little
// more than reading it once.
static_assert(sizeof(TextureKey::nh) == kNameChunkBytes);
// Words are copied from the name as they stand: little-endian.
static_assert(std::endian::native == std::endian::little);

uint64_t NameHash(const TextureKey& key, std::string_view data)
{
    constexpr size_t kChunkWords = kNameChunkBytes / 8;
    if (data.size() <= kNameChunkBytes)
        return SipHash13(key.sip, data);
    SipState st = SipStart(key.sip);
    const char* p = data.data();
    const size_t n = data.size();
    uint64_t w[kChunkWords];
    for (size_t at = 0; at < n; at += kNameChunkBytes) {
        const size_t len = std::min(kNameChunkBytes, n - at);
        if (len < kNameChunkBytes)
            std::memset(w, 0, sizeof w);
        std::memcpy(w, p + at, len);
        unsigned __int128 sum = 0;
        for (size_t i = 0; i < kChunkWords; i += 2)
            sum += static_cast<unsigned __int128>(w[i] + key.nh[i]) * (w[i + 1] + key.nh[i + 1]);
        st.Absorb(static_cast<uint64_t>(sum));
        st.Absorb(static_cast<uint64_t>(sum >> 64));
    }
    return SipEnd(st, n);
}

bool DrawKey(TextureKey& key, const void* salt, RandomSource random)
{
    // The system gives a request of up to 256 bytes whole once its source
    // is ready; a larger one may come back short when a signal arrives.
    constexpr size_t kMostAtOnce = 256;
    if (!random)
        random = ::getrandom;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&key);
    size_t drawn = 0;
    while (drawn < sizeof key) {
        const size_t want = std::min(sizeof key - drawn, kMostAtOnce);
        const ssize_t n = random(bytes + drawn, want, GRND_NONBLOCK);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // no source, or none ready yet
        drawn += std::min(static_cast<size_t>(n), want);
    }
    if (drawn == sizeof key)
        return true;
    // The whole key from the clock, the process and the salt.
    uint64_t seed[2] = {uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()),
                        uint64_t(std::chrono::system_clock::now().time_since_epoch().count())};
    const uint64_t mix[2] = {uint64_t(::getpid()), uint64_t(reinterpret_cast<uintptr_t>(salt))};
    uint64_t* words = reinterpret_cast<uint64_t*>(&key);
    for (size_t i = 0; i < sizeof key / 8; ++i) {
        seed[1] += i;
        words[i] = SipHash13(seed, std::string_view(reinterpret_cast<const char*>(mix), sizeof mix));
    }
    return false;
}

// A name of the table: never changed once it is there.
struct TextureCache::Name {
    uint64_t hash;
    const Image* image;
    // Empty, with no image, for a name that leads to no file: such a name
    // is kept by its keyed hash alone.
    std::string name;
    bool ByHash() const { return !image && name.empty(); }
};
// A node of the table of files: its links and colour, its key and value.
static_assert(4 * sizeof(void*) + 2 * sizeof(uint64_t) + sizeof(void*) + kAllocationBytes <=
              TextureCache::kFaultRecordBytes);
// An image's node, the image and the allocation of its pixels.
static_assert(TextureCache::kFaultRecordBytes + sizeof(Image) + 2 * kAllocationBytes <=
              TextureCache::kImageRecordBytes);


bool TextureCache::NameRoom::Take(size_t b)
{
    if (names.fetch_add(1, std::memory_order_relaxed) >= maxNames) {
        names.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    size_t used = bytes.load(std::memory_order_relaxed);
    do {
        if (b > maxBytes - used) {
            names.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
    } while (!bytes.compare_exchange_weak(used, used + b, std::memory_order_relaxed));
    return true;
}

void TextureCache::NameRoom::Give(size_t b)
{
    bytes.fetch_sub(b, std::memory_order_relaxed);
    names.fetch_sub(1, std::memory_order_relaxed);
}

TextureCache::TextureCache(std::string base)
    : m_base(std::move(base)), m_slots(std::make_unique<std::atomic<const Name*>[]>(kNameSlots))
{
    static_assert(sizeof(Name) + kAllocationBytes <= kNameRecordBytes);
    DrawKey(m_key, this);
}

TextureCache::~TextureCache()
{
    for (size_t i = 0; i < kNameSlots; ++i)
        delete m_slots[i].load(std::memory_order_relaxed);
}

uint64_t TextureCache::Hash(std::string_view file) const { return NameHash(m_key, file); }

const TextureCache::Name* TextureCache::Find(uint64_t hash, std::string_view file) const
{
    // Never more than half of the slots are taken: an empty one ends the
    // search.
    for (size_t i = hash & (kNameSlots - 1);; i = (i + 1) & (kNameSlots - 1)) {
        const Name* n = m_slots[i].load(std::memory_order_acquire);
        if (!n)
            return nullptr;
        if (n->hash == hash && (n->ByHash() || n->name == file))
            return n;
    }
}

const TextureCache::Name* TextureCache::Add(uint64_t hash, std::string_view file, const Image* image, NameRoom& room,
                                            bool& added)
{
    added = false;
    // What the name takes: its record and, unless they fit in place, its
    // bytes; a name kept by its hash alone, its record.
    static const size_t inPlace = std::string().capacity();
    const bool byHash = !room.records;
    const size_t bytes =
        kNameRecordBytes + (!byHash && file.size() > inPlace ? file.size() + 1 + kAllocationBytes : 0);
    if (!room.Take(bytes))
        return nullptr;
    std::unique_ptr<Name> name;
    try {
        name.reset(new Name{hash, image, byHash ? std::string() : std::string(file)});
    } catch (...) {
        room.Give(bytes);
        throw;
    }
    for (size_t i = hash & (kNameSlots - 1);; i = (i + 1) & (kNameSlots - 1)) {
        const Name* n = m_slots[i].load(std::memory_order_acquire);
        if (!n && m_slots[i].compare_exchange_strong(n, name.get(), std::memory_order_acq_rel,
                                                     std::memory_order_acquire)) {
            added = true;
            return name.release();
        }
        if (n->hash == hash && (n->ByHash() || n->name == file)) {
            room.Give(bytes);
            return n;
        }
    }
}

bool TextureCache::TakeFault()
{
    // Counted up to the bound only, so that the count never wraps.
    size_t f = m_faults.load(std::memory_order_relaxed);
    do {
        if (f >= kMaxTextureFaults)
            return false;
    } while (!m_faults.compare_exchange_weak(f, f + 1, std::memory_order_relaxed));
    return true;
}

bool TextureCache::KeepMissing(uint64_t hash, std::string_view file)
{
    // Once every fault is reported, they stay so: nothing more is kept.
    if (m_faults.load(std::memory_order_relaxed) >= kMaxTextureFaults)
        return false;
    // The name is looked for, kept and counted as one step, so that no
    // thread sees the count between a name's fault and the name.
    std::lock_guard<std::mutex> lock(m_missingMutex);
    if (Find(hash, file) || !TakeFault())
        return false;
    bool added = false;
    Add(hash, file, nullptr, m_missing, added);
    return true;
}

void TextureCache::Report(const std::string& path, const std::string& err)
{
    WriteOutput(2, "shotcall: texture " + Shown(path) + ": " + err + "\n");
}

const Image* TextureCache::Get(std::string_view file)
{
    const uint64_t hash = Hash(file);
    if (const Name* known = Find(hash, file))
        return known->image;

    // A name not known yet: this thread opens the file it names. A path
    // longer than the system takes names no file; it is not copied whole,
    // as its report shows no more than its start.
    const bool tooLong = file.size() >= PATH_MAX;
    const std::string_view named = tooLong ? file.substr(0, PATH_MAX) : file;
    std::string path;
    if (file.empty() || file[0] != '/') {
        path.reserve(m_base.size() + 1 + named.size());
        path = m_base;
        path += '/';
    }
    path += named;
    const int fd = tooLong ? -1 : OpenToRead(path);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        // The thread that keeps the name reports it.
        if (KeepMissing(hash, file))
            Report(path, "cannot be read");
        return nullptr;
    }

    const std::pair<uint64_t, uint64_t> key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    const Image* image = nullptr;
    std::string err;
    bool report = false;
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_images.find(key);
        if (it != m_images.end()) {
            image = it->second.get();
        } else {
            auto img = std::make_unique<Image>();
            const bool ok = ReadSgiFd(fd, *img, err, [this](size_t bytes) {
                if (bytes > kTextureBytes - m_bytes)
                    throw OutOfMemory("the textures take more than " + std::to_string(kTextureBytes >> 20) +
                                      " MB");
                if (m_files >= kMaxTextureFiles)
                    throw OutOfMemory("more than " + std::to_string(kMaxTextureFiles) + " texture files");
            });
            if (ok) {
                m_bytes += img->px.size();
                ++m_files;
                image = img.get();
                m_images.emplace(key, std::move(img));
            } else if (TakeFault()) {
                // A file that cannot be read is kept while its fault is
                // reported, so that it is reported once.
                report = true;
                m_images.emplace(key, nullptr);
            }
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (report)
        Report(path, err);
    bool added = false;
    if (const Name* n = Add(hash, file, image, m_found, added))
        return n->image;
    return image;
}

}  // namespace dudi

// The texture cache of a render and the keyed hash of its names.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "dudishade.h"
#include "dudisgi.h"

namespace dudi {

// The key of the hash of texture names: of SipHash, and of the chunks
// of a long name.
struct TextureKey {
    uint64_t sip[2];
    uint64_t nh[32];
};

// The bytes of a chunk of a long name.
constexpr size_t kNameChunkBytes = 256;

// SipHash-1-3 of the bytes under the key of 128 bits (k0, k1), as its
// authors define it: what the key does not show, no choice of names can
// make two of them share a hash but by chance.
uint64_t SipHash13(const uint64_t key[2], std::string_view data);

// The hash of a texture name: a name of up to kNameChunkBytes bytes by
// SipHash-1-3 under key.sip; a longer one in chunks of kNameChunkBytes
// (the last filled up with zero bytes), each made two words by NH under
// key.nh (the sum, modulo 2^128, of the products of its pairs of words
// plus words of the key, modulo 2^64, each pair a word and the next),
// which SipHash-1-3 takes, low word first, and then the name's length as
// its last word. Words are read little-endian.
uint64_t NameHash(const TextureKey& key, std::string_view data);

// A source of random bytes as getrandom(2) is: bytes given, or -1 and errno.
using RandomSource = ssize_t (*)(void* to, size_t bytes, unsigned flags);

// Draws a key no one outside the process knows from the random source
// (null: the system's), without waiting for it: true when the whole key
// came from it. Otherwise, when the source has none to give, the key comes
// from what differs between runs and processes (the clocks, the process
// and the salt), and the result is false.
bool DrawKey(TextureKey& key, const void* salt, RandomSource random = nullptr);

// Texture images read once per file (the file a name leads to, whatever
// the spelling: its device and inode): at most kMaxTextureFiles images of
// kTextureBytes together. A file that cannot be read is reported once and
// reads black; at most kMaxTextureFaults faults are reported.
//
// The names looked up are kept in one table that every thread reads
// without a lock: the thread that looks a name up hashes it, and a name
// known is found at its slot and compared there. Names are added and
// never changed or taken out while the render runs. A name not known yet
// is resolved by the thread that asks: it builds the path and opens the
// file; only the table of files, keyed by device and inode, is shared
// under a lock, which is held to find a file and to read a new one. The
// names kept are bounded: those that lead to a file by kMaxNames and
// kTextureNameBytes, those that lead to none (kept so that each is
// reported once) by their hashes, at most kMaxTextureFaults; past that, a
// name is resolved again at each lookup.
//
// The hash is keyed with a key drawn for each cache, so that no shader
// can choose names that share a hash or a slot: a name that leads to a
// file is compared whole, one that leads to none by its hash of 64 bits.
// A name that leads to none is kept, and reported, under a lock of its
// own together with its fault, so that on any number of threads each is
// reported once and the names reported are the first ones looked up.
class TextureCache {
public:
    explicit TextureCache(std::string base);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Null for a file that cannot be read; throws OutOfMemory when the
    // image does not fit beside the ones held.
    const Image* Get(std::string_view file);

    // The faults reported at most.
    static constexpr size_t kMaxTextureFaults = 1000;
    // The slots of the table of names (at most half of them are used),
    // and the names that lead to a file it keeps: their number and what
    // they take (records and bytes).
    static constexpr size_t kNameSlots = 1u << 15;
    static constexpr size_t kMaxNames = kNameSlots / 2 - kMaxTextureFaults;
    static constexpr size_t kTextureNameBytes = 2u << 20;
    // What the record of a name, of a file that cannot be read and of an
    // image (besides its pixels) take at most.
    static constexpr size_t kNameRecordBytes = 64;
    static constexpr size_t kFaultRecordBytes = 80;
    static constexpr size_t kImageRecordBytes = 160;
    // All that the cache keeps besides the pixels of its images: the
    // table, the names that lead to a file, those that lead to none (kept
    // by their hashes while faults are reported), the files that cannot be
    // read and the records of the images.
    static constexpr size_t kMostKeptBytes = kNameSlots * sizeof(void*) + kTextureNameBytes +
                                             kMaxTextureFaults * kNameRecordBytes +
                                             kMaxTextureFaults * kFaultRecordBytes +
                                             kMaxTextureFiles * kImageRecordBytes;

private:
    struct Name;
    // What the names of a kind may take: a number of names and their
    // bytes; names kept with their text (records), or by their hashes.
    struct NameRoom {
        std::atomic<size_t> names{0}, bytes{0};
        const size_t maxNames, maxBytes;
        const bool records;
        bool Take(size_t b);
        void Give(size_t b);
    };
    uint64_t Hash(std::string_view file) const;
    const Name* Find(uint64_t hash, std::string_view file) const;
    // Adds the name unless it is there already (put there by another
    // thread since it was looked for); returns the one in the table, or
    // null when the name could not be kept.
    const Name* Add(uint64_t hash, std::string_view file, const Image* image, NameRoom& room, bool& added);
    // One fault more to report; false once kMaxTextureFaults are.
    bool TakeFault();
    // A name that leads to no file: kept, and true to report it, unless it
    // is kept already or the faults reported are all there may be.
    bool KeepMissing(uint64_t hash, std::string_view file);
    static void Report(const std::string& path, const std::string& err);

    const std::string m_base;
    TextureKey m_key;
    std::unique_ptr<std::atomic<const Name*>[]> m_slots;
    NameRoom m_found{{}, {}, kMaxNames, kTextureNameBytes, true};
    NameRoom m_missing{{}, {}, kMaxTextureFaults, kMaxTextureFaults * kNameRecordBytes, false};
    std::atomic<size_t> m_faults{0};
    std::mutex m_missingMutex;

    // The files read: their images (null for a file that could not be
    // read, kept while its fault is reported), the bytes of the images
    // and their number.
    std::mutex m_mutex;
    std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<Image>> m_images;
    size_t m_bytes = 0;
    size_t m_files = 0;
};

}  // namespace dudi

// The skin package as the program holds it: one process-wide read-only file, its record
// table (read whole by the first lookup) and the index that finds an item by name.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/text.h"

// What the package reader needs from the program around it.
class ISkinPackageHost {
public:
    virtual ~ISkinPackageHost() = default;
    // The package is missing and the program is about to end: remove the virtual ports.
    virtual void RemoveVirtualPorts() = 0;
};

// Index keys to records in 100 buckets; each entry keeps its index key and its hash
// (key >> 4), the bucket is the hash modulo 100.
class SkinItemIndex {
public:
    struct Entry {
        uint32_t indexKey;
        uint32_t hash;
        uint32_t record;  // byte offset of the record in the record table
    };

    void Reset();  // 100 empty buckets
    void Clear();  // no buckets at all
    void Add(uint32_t indexKey, uint32_t record);
    size_t Size() const { return m_size; }

    // The first entry of the key's bucket with this key whose record `matches`.
    template <class Match>
    const Entry* Find(uint32_t indexKey, Match&& matches) const {
        if (m_buckets.empty()) return nullptr;
        const uint32_t hash = indexKey >> 4;
        for (const Entry& e : m_buckets[hash % m_buckets.size()])
            if (e.hash == hash && e.indexKey == indexKey && matches(e.record)) return &e;
        return nullptr;
    }

private:
    std::vector<std::vector<Entry>> m_buckets;
    size_t m_size = 0;
};

class SkinStore {
public:
    SkinStore() = default;
    ~SkinStore();
    SkinStore(const SkinStore&) = delete;
    SkinStore& operator=(const SkinStore&) = delete;

    void SetHost(ISkinPackageHost* host) { m_host = host; }
    ISkinPackageHost* GetHost() const { return m_host; }

    // Opens the package when it is not open; true when it is open. A package that cannot be
    // opened is handled once per run: the virtual ports are removed, the exit log written
    // and the program ended (the fatal-exit hook); later calls only answer false. The first
    // lookup handles a package that cannot be read the same way: no record count, a record
    // count above the limit, fewer whole records than it announces, or a picture past the
    // end of the file.
    bool Open();

    // The decoded value of an item; false when it is not in the package. The first call
    // reads the record table and builds the index.
    bool Find(platform::StringView name, platform::String& value);

    // Reads `size` bytes at `offset` of the package under the image lock. False, with
    // nothing read, unless 0 < size and the range lies inside the file.
    bool ReadBlob(int64_t offset, int64_t size, std::vector<uint8_t>& out);

    // Frees the record table and the index and closes the file (program exit); a later
    // lookup starts again from the beginning.
    void Free();

    size_t IndexedItems() const { return m_index.Size(); }

    // "RES_<width>x<height>.lds" for the current screen size.
    static platform::String PackageName();

private:
    // What the first lookup found that the user must hear of; delivered with no lock held,
    // so that the notices may look items up themselves.
    struct Notices {
        bool missing = false;
        bool duplicate = false;
        platform::String firstName, secondName;
    };

    void EnsureIndex();
    void OpenLocked(Notices& notices);
    void BuildLocked(Notices& notices);
    // Reads the record table and indexes it; what makes the package unreadable, or "".
    std::string BuildIndexLocked(Notices& notices);
    void Deliver(const Notices& notices);
    size_t ReadAt(int64_t offset, uint8_t* buffer, size_t size) const;
    platform::String RecordName(uint32_t at) const;  // of the record at this table offset

    std::mutex m_lock;       // opening, building, freeing
    std::mutex m_imageLock;  // each seek and read of an image blob
    std::atomic<bool> m_built{false};
    int m_fd = -1;
    bool m_missingHandled = false;
    std::vector<uint8_t> m_table;
    SkinItemIndex m_index;
    std::atomic<ISkinPackageHost*> m_host{nullptr};
};

// The process-wide package.
SkinStore& GetSkinStore();

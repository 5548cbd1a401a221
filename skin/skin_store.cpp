/*
 * Opens the package for the screen size, reads its record table into memory and answers name
 * lookups from a hashed index, while picture blobs are read from the file on demand. Find builds
 * the index on first use; ReadBlob needs just the open file. m_lock covers opening, building and
 * freeing, m_imageLock the descriptor during blob reads; where both are held, m_lock is taken
 * first. Problems are collected as notices under the lock and delivered after its release.
 */
#include "skin/skin_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/byte_order.h"
#include "core/fatal_exit.h"
#include "core/files.h"
#include "core/geometry.h"
#include "core/message_sink.h"
#include "platform/base/fs.h"
#include "skin/skin_package.h"

using platform::String;
using platform::StringView;

// ---- Index -------------------------------------------------------------------------------

void SkinItemIndex::Reset() {
    m_buckets.assign(kSkinIndexBuckets, {});
    m_size = 0;
}

void SkinItemIndex::Clear() {
    m_buckets.clear();
    m_buckets.shrink_to_fit();
    m_size = 0;
}

void SkinItemIndex::Add(uint32_t indexKey, uint32_t record) {
    if (m_buckets.empty()) Reset();
    const uint32_t hash = GetSkinItemHash(indexKey);
    m_buckets[hash % m_buckets.size()].push_back({indexKey, hash, record});
    ++m_size;
}

// ---- Package -----------------------------------------------------------------------------

SkinStore::~SkinStore() {
    if (m_fd >= 0) ::close(m_fd);
}

String SkinStore::PackageName() {
    return platform::Format(u"RES_%dx%d.lds", GetScreenWidth(), GetScreenHeight());
}

bool SkinStore::Open() {
    Notices notices;
    bool open;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        OpenLocked(notices);
        open = m_fd >= 0;
    }
    Deliver(notices);
    return open;
}

void SkinStore::OpenLocked(Notices& notices) {
    // Once a missing package has been handled, no further attempt or notice is made until Free
    // resets the flag.
    if (m_fd >= 0 || m_missingHandled) return;
    const std::string host = platform::fs::ToHost(GetAppPath() + PackageName());
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Opening a directory read-only succeeds, so the file type is checked as well.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        m_fd = fd;
        return;
    }
    m_missingHandled = true;
    notices.missing = true;
}

// Loops because pread may return fewer bytes than asked or be interrupted. A short result means
// end of file or an error, so callers compare it with the size they wanted.
size_t SkinStore::ReadAt(int64_t offset, uint8_t* buffer, size_t size) const {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(m_fd, buffer + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

String SkinStore::RecordName(uint32_t at) const {
    const uint8_t* record = m_table.data() + at;
    return DescrambleSkinString(record + kSkinNameOffset, ReadLe16(record));
}

void SkinStore::EnsureIndex() {
    // Pairs with the release store below: a thread that sees true also sees the finished table and
    // index. The second check, under the lock, keeps a thread that waited from building again.
    if (m_built.load(std::memory_order_acquire)) return;
    Notices notices;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_built.load(std::memory_order_relaxed)) {
            OpenLocked(notices);
            if (m_fd >= 0) BuildLocked(notices);
            // Set even when the package failed, so later lookups search an empty index instead of
            // retrying. Set before Deliver, so lookups made by the notices pass the check above at
            // once.
            m_built.store(true, std::memory_order_release);
        }
    }
    Deliver(notices);
}

void SkinStore::BuildLocked(Notices& notices) {
    // A package that cannot be read whole is of no more use than a missing one: the screens
    // would meet missing items and pictures one after the other. It is handled as missing.
    const std::string damage = BuildIndexLocked(notices);
    if (damage.empty()) return;
    std::fprintf(stderr, "vkr: skin package %s %s\n", platform::Utf16ToUtf8(PackageName()).c_str(), damage.c_str());
    m_index.Clear();
    m_table.clear();
    m_table.shrink_to_fit();
    {
        // ReadBlob uses the descriptor under m_imageLock alone, so closing it without this lock
        // could pull it away in the middle of a read.
        std::lock_guard<std::mutex> image(m_imageLock);
        ::close(m_fd);
        m_fd = -1;
    }
    m_missingHandled = true;
    notices.missing = true;
    notices.duplicate = false;
}

std::string SkinStore::BuildIndexLocked(Notices& notices) {
    uint8_t head[4];
    if (ReadAt(0, head, sizeof head) < sizeof head) return "has no record count";
    const uint32_t count = ReadLe32(head);
    // The limit also bounds the allocation below: 102400 records of 258 bytes take 26419200 bytes,
    // so record offsets fit uint32_t.
    if (count > kMaxSkinRecords)
        return "announces " + std::to_string(count) + " records, more than " + std::to_string(kMaxSkinRecords);
    m_table.assign(size_t(count) * kSkinRecordSize, 0);
    // The division drops a partial record: 3 records need 774 bytes, and 600 bytes read give 2,
    // which refuses the package.
    const size_t whole = ReadAt(4, m_table.data(), m_table.size()) / kSkinRecordSize;
    if (whole < count)
        return "announces " + std::to_string(count) + " records, only " + std::to_string(whole) + " are whole";
    struct stat st;
    const int64_t length = ::fstat(m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;

    m_index.Reset();
    for (size_t i = 0; i < whole; ++i) {
        const uint32_t at = static_cast<uint32_t>(i * kSkinRecordSize);
        const uint8_t* record = m_table.data() + at;
        const uint16_t key = ReadLe16(record);
        const String itemName = DescrambleSkinString(record + kSkinNameOffset, key);
        if (itemName.empty()) continue;
        // A picture that lies past the end of the file: the package was cut short.
        int image[3];
        const String value = DescrambleSkinString(record + kSkinValueOffset, key);
        // Added as int64_t, since offset plus size can exceed int. In a file of 5100 bytes,
        // "3|5000|200" would end at 5200 and refuses the package.
        if (ScanSkinValue(value, "%d|%d|%d", image, 3) == 3 && IsSkinImageType(image[0]) && image[1] >= 0 &&
            image[2] > 0 && int64_t{image[1]} + image[2] > length)
            return "ends at byte " + std::to_string(length) + ", before the picture of " +
                   platform::Utf16ToUtf8(itemName) + " (bytes " + std::to_string(image[1]) + " to " +
                   std::to_string(int64_t{image[1]} + image[2]) + ")";
        // By the format the record key is the name's character sum, so this product equals what
        // GetSkinIndexKey computes in Find. Different names can still share it, hence the
        // comparison of names below.
        const uint32_t indexKey = static_cast<uint32_t>(GetSkinNameSums(itemName).alternating) * key;
        const SkinItemIndex::Entry* first =
            m_index.Find(indexKey, [&](uint32_t other) { return RecordName(other) == itemName; });
        if (first) {
            // The first record of a name stands; the first duplicate of the package is reported.
            if (!notices.duplicate) {
                notices.duplicate = true;
                notices.firstName = itemName;
                notices.secondName = itemName;
            }
            continue;
        }
        m_index.Add(indexKey, at);
    }
    return {};
}

void SkinStore::Deliver(const Notices& notices) {
    if (notices.missing) {
        if (ISkinPackageHost* host = m_host.load()) host->RemoveVirtualPorts();
        FatalExit(u"缺少资源文件" + PackageName(), 1);
    }
    if (notices.duplicate) {
        ShowMessage(u"配置项重复！", MB_TYPE_TIMED, 1200);
        ShowMessage(notices.firstName, MB_TYPE_TIMED, 1200);
        ShowMessage(notices.secondName, MB_TYPE_TIMED, 1200);
    }
}

bool SkinStore::Find(StringView name, String& value) {
    EnsureIndex();
    // Unnamed records are not indexed and decoded names have at most 32 units, so such names
    // cannot match. Table and index are read below without a lock because they stay fixed once
    // built; Free must not overlap a lookup.
    if (name.empty() || name.size() > kSkinTextUnits) return false;
    const SkinItemIndex::Entry* entry =
        m_index.Find(GetSkinIndexKey(name), [&](uint32_t at) { return RecordName(at) == name; });
    if (!entry) return false;
    const uint8_t* record = m_table.data() + entry->record;
    value = DescrambleSkinString(record + kSkinValueOffset, ReadLe16(record));
    return true;
}

bool SkinStore::ReadBlob(int64_t offset, int64_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (!Open()) return false;
    std::lock_guard<std::mutex> lock(m_imageLock);
    struct stat st;
    // Open has released m_lock, so the file may have been closed since; fstat then fails on -1.
    if (::fstat(m_fd, &st) != 0) return false;
    const int64_t length = st.st_size;
    // Subtracting avoids the overflow that offset + size could cause. With length 1000 and offset
    // 900, size 100 passes and 101 does not.
    if (size <= 0 || offset < 0 || offset > length || size > length - offset) return false;
    out.resize(static_cast<size_t>(size));
    if (ReadAt(offset, out.data(), out.size()) != out.size()) {
        out.clear();
        return false;
    }
    return true;
}

void SkinStore::Free() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_index.Clear();
    m_table.clear();
    m_table.shrink_to_fit();
    {
        std::lock_guard<std::mutex> image(m_imageLock);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // With both flags reset, the next lookup opens and builds anew, and a missing package is
    // reported again.
    m_missingHandled = false;
    m_built.store(false, std::memory_order_release);
}

SkinStore& GetSkinStore() {
    // Never destroyed, so that it outlives every static that may still look an item up
    // (the central object goes away from an exit handler); the system closes the file.
    static SkinStore* const store = new SkinStore();
    return *store;
}

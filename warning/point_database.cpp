#include "warning/point_database.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/fs.h"
#include "warning/point_db_config.h"

namespace {

// Where a storage card offers a database update.
constexpr char16_t kCardUpdatePath[] = u"\\SDMMC\\sound.dat";
// A card file above this size is not taken in (far beyond any real database).
constexpr int64_t kMaxCardFileBytes = int64_t{256} << 20;
constexpr uint16_t kPromptDataUpdated = 228;

// The data-version characters up to the first zero.
std::string VersionBytes(const DB_HEADER& header) {
    const char* text = reinterpret_cast<const char*>(header.byVersion);
    return std::string(text, strnlen(text, kDbVersionSize));
}

// The leading decimal digits of a version text as a number (0 without digits).
int VersionNumber(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The version number of the database at a device path, from its own header; 0 when the
// file is missing or is not a database.
int InstalledVersionNumber(platform::StringView path) {
    auto bytes = platform::fs::ReadFile(path, kDbHeaderSize);
    if (!bytes || bytes->size() < kDbHeaderSize) return 0;
    DB_HEADER header;
    DecodeDbHeader(bytes->data(), header);
    if (std::memcmp(header.bySignature, kDbSignature, kDbSignatureSize) != 0) return 0;
    return VersionNumber(VersionBytes(header));
}

}  // namespace

CPointDatabase::CPointDatabase(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock,
                               platform::String& appVersion, PromptTextLookup promptText)
    : m_gpsInfo(gpsInfo),
      m_prompts(prompts),
      m_clock(clock),
      m_appVersion(appVersion),
      m_promptText(std::move(promptText)),
      m_tracker(*this, gpsInfo, prompts, clock) {}

CPointDatabase::~CPointDatabase() {
    if (m_pMap) munmap(const_cast<uint8_t*>(m_pMap), m_nMapSize);
    if (m_fd >= 0) close(m_fd);
}

void CPointDatabase::SetKeyPart(const DbKeyPart& keyPart) {
    m_keyPart = keyPart;
    m_bKeyPartGiven = true;
}

int CPointDatabase::Open(platform::StringView path) {
    const int opened = OpenHostFile(platform::fs::ToHost(path));
    // The driver's own points are warned of whether or not the database could be read: a
    // missing or damaged file silences its points, not theirs. An open refused because one
    // succeeded before leaves the lists as that one loaded them.
    if (m_lastOpenResult != PointDbCheck::AlreadyOpen) LoadTrackerLists();
    return opened;
}

int CPointDatabase::OpenHostFile(const std::string& hostPath) {
    m_lastOpenResult = OpenChecked(hostPath);
    return m_lastOpenResult == PointDbCheck::Ok ? 1 : 0;
}

PointDbCheck CPointDatabase::OpenChecked(const std::string& hostPath) {
    if (m_fd >= 0) return PointDbCheck::AlreadyOpen;
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PointDbCheck::CannotOpen;

    DB_HEADER header;
    uint64_t length = 0;
    PointDbCheck check = VerifyPointDb(
        [fd](uint64_t offset, uint8_t* buffer, size_t size) { return ReadFileAt(fd, offset, buffer, size); },
        header, length);
    if (check != PointDbCheck::Ok) {
        close(fd);
        return check;
    }

    if (!m_bKeyPartGiven) m_keyPart = LoadDbKeyPart();
    BuildDescrambleTable(header.dwMask, m_keyPart, m_table);
    for (uint32_t n = 0; n < 64; ++n) {
        std::memset(m_keystream[n], 0, kDbRecordSize);
        ScrambleRecordBytes(m_table, m_keystream[n], n);
    }
    m_header = header;
    m_fd = fd;
    // The header and the records the count announces (the check made sure the file holds
    // them). Without a mapping every read goes through the descriptor.
    const size_t mapSize = kDbHeaderSize + size_t{kDbRecordSize} * header.dwCount;
    void* map = mmap(nullptr, mapSize, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
        // Fixes read short runs here and there: no read-ahead of neighbouring pages.
        madvise(map, mapSize, MADV_RANDOM);
        m_pMap = static_cast<const uint8_t*>(map);
        m_nMapSize = mapSize;
    }
    m_nRecordCount.store(header.dwCount, std::memory_order_release);
    m_bOpen.store(true, std::memory_order_release);

    std::string version = VersionBytes(header);
    if (!version.empty()) {
        m_strDataVersion = platform::GbkToUtf16(version);
        m_appVersion += m_strDataVersion;
    }
    return PointDbCheck::Ok;
}

int CPointDatabase::OpenInstalled() {
    platform::String scrambled = platform::fs::ProgramFolder() + PointDbScrambledName();
    if (platform::fs::IsFile(scrambled)) {
        SetScrambled(1);
        return Open(scrambled);
    }
    SetScrambled(0);
    return Open(platform::fs::ProgramFolder() + PointDbPlainName());
}

void CPointDatabase::LoadTrackerLists() { m_tracker.LoadLists(); }

void CPointDatabase::DescrambleRecord(uint8_t* bytes, int n) const {
    if (IsScrambled()) ScrambleRecordBytes(m_table, bytes, static_cast<uint32_t>(n));
}

bool CPointDatabase::MappingIntact() {
    if (!m_pMap || m_bMapShrunk.load(std::memory_order_relaxed)) return false;
    struct stat st;
    if (fstat(m_fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= m_nMapSize) return true;
    m_bMapShrunk.store(true, std::memory_order_relaxed);
    return false;
}

bool CPointDatabase::LoadRecords(int64_t from, int64_t number, DB_RECORD* out, bool mapped,
                                 std::vector<uint8_t>& scratch) {
    const uint64_t offset = kDbHeaderSize + kDbRecordSize * static_cast<uint64_t>(from);
    const size_t size = static_cast<size_t>(number) * kDbRecordSize;
    const uint8_t* stored = nullptr;
    if (mapped) {
        stored = m_pMap + offset;
    } else {
        scratch.resize(size);
        if (ReadFileAt(m_fd, offset, scratch.data(), size) != static_cast<int64_t>(size)) return false;
        stored = scratch.data();
    }
    const bool scrambled = IsScrambled() != 0;
    for (int64_t i = 0; i < number; ++i) {
        uint8_t bytes[kDbRecordSize];
        std::memcpy(bytes, stored + i * kDbRecordSize, kDbRecordSize);
        if (scrambled) {
            const uint8_t* key = m_keystream[static_cast<uint64_t>(from + i) & 63];
            for (size_t k = 0; k < kDbRecordSize; ++k) bytes[k] ^= key[k];
        }
        LoadDbRecord(bytes, out[i]);
    }
    return true;
}

int CPointDatabase::ReadRecord(int n, DB_RECORD& record) {
    const uint32_t count = GetRecordCount();
    if (n < 0 || static_cast<uint32_t>(n) >= count) return 0;
    std::vector<uint8_t> scratch;
    return LoadRecords(n, 1, &record, MappingIntact(), scratch) ? 1 : 0;
}

std::unique_ptr<DB_RECORD[]> CPointDatabase::ReadRecordRange(int first, int last, int& count) {
    count = 0;
    const int64_t total = GetRecordCount();
    const int64_t from = std::max(first, 0);
    const int64_t to = std::min<int64_t>(last, total - 1);
    const int64_t number = std::min(to - from + 1, total);
    if (number <= 0) return nullptr;

    std::unique_ptr<DB_RECORD[]> records(new (std::nothrow) DB_RECORD[static_cast<size_t>(number)]);
    if (!records) return nullptr;
    std::vector<uint8_t> scratch;
    if (!LoadRecords(from, number, records.get(), MappingIntact(), scratch)) return nullptr;
    count = static_cast<int>(number);
    return records;
}

int CPointDatabase::FindRecordByLatitude(int32_t latitude) { return FindByLatitude(latitude, MappingIntact()); }

int CPointDatabase::FindByLatitude(int32_t latitude, bool mapped) {
    int hi = static_cast<int>(GetRecordCount()) - 1;
    int lo = 0;
    int mid = hi >> 1;
    std::vector<uint8_t> scratch;
    while (mid != hi && mid != lo) {
        DB_RECORD record;
        if (!LoadRecords(mid, 1, &record, mapped, scratch)) break;
        if (record.nLatitude > latitude)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) >> 1;
    }
    return mid;
}

int CPointDatabase::UpdateFromCard() {
    return UpdateFromCard(kCardUpdatePath, platform::fs::ProgramFolder() + PointDbScrambledName());
}

int CPointDatabase::UpdateFromCard(platform::StringView cardPath, platform::StringView installedPath) {
    const int64_t size = platform::fs::FileSize(cardPath);
    if (size < 0 || size > kMaxCardFileBytes) return 0;
    // The copy in memory is what is verified and written, so a card file that changes
    // meanwhile cannot slip in unchecked.
    auto image = platform::fs::ReadFile(cardPath, static_cast<size_t>(size));
    if (!image) return 0;
    DB_HEADER header;
    if (VerifyPointDbImage(image->data(), image->size(), header) != PointDbCheck::Ok) return 0;
    const int cardVersion = VersionNumber(VersionBytes(header));
    if (cardVersion < 40 || cardVersion > 999 || cardVersion <= InstalledVersionNumber(installedPath)) return 0;
    if (!platform::fs::WriteFileAtomic(installedPath, image->data(), image->size())) return 0;
    m_prompts.QueuePrompt(kPromptDataUpdated, 0);
    return 1;
}


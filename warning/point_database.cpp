#include "warning/point_database.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <fcntl.h>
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
    if (m_fd >= 0) close(m_fd);
}

void CPointDatabase::SetKeyPart(const DbKeyPart& keyPart) {
    m_keyPart = keyPart;
    m_bKeyPartGiven = true;
}

int CPointDatabase::Open(platform::StringView path) {
    if (!OpenHostFile(platform::fs::ToHost(path))) return 0;
    LoadTrackerLists();
    return 1;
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
    m_header = header;
    m_fd = fd;
    m_nRecordCount.store(header.dwCount, std::memory_order_release);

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

int CPointDatabase::ReadRecord(int n, DB_RECORD& record) {
    const uint32_t count = GetRecordCount();
    if (n < 0 || static_cast<uint32_t>(n) >= count) return 0;
    uint8_t bytes[kDbRecordSize];
    if (ReadFileAt(m_fd, kDbHeaderSize + uint64_t{kDbRecordSize} * static_cast<uint32_t>(n), bytes, kDbRecordSize) !=
        static_cast<int64_t>(kDbRecordSize))
        return 0;
    DescrambleRecord(bytes, n);
    LoadDbRecord(bytes, record);
    return 1;
}

std::unique_ptr<DB_RECORD[]> CPointDatabase::ReadRecordRange(int first, int last, int& count) {
    count = 0;
    const int64_t total = GetRecordCount();
    const int64_t from = std::max(first, 0);
    const int64_t to = std::min<int64_t>(last, total - 1);
    const int64_t number = std::min(to - from + 1, total);
    if (number <= 0) return nullptr;

    const size_t size = static_cast<size_t>(number) * kDbRecordSize;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    std::unique_ptr<DB_RECORD[]> records(new (std::nothrow) DB_RECORD[static_cast<size_t>(number)]);
    if (!bytes || !records) return nullptr;
    if (ReadFileAt(m_fd, kDbHeaderSize + kDbRecordSize * static_cast<uint64_t>(from), bytes.get(), size) !=
        static_cast<int64_t>(size))
        return nullptr;
    for (int64_t i = 0; i < number; ++i) {
        uint8_t* stored = bytes.get() + i * kDbRecordSize;
        DescrambleRecord(stored, static_cast<int>(from + i));
        LoadDbRecord(stored, records[static_cast<size_t>(i)]);
    }
    count = static_cast<int>(number);
    return records;
}

int CPointDatabase::FindRecordByLatitude(int32_t latitude) {
    int hi = static_cast<int>(GetRecordCount()) - 1;
    int lo = 0;
    int mid = hi >> 1;
    while (mid != hi && mid != lo) {
        DB_RECORD record;
        if (!ReadRecord(mid, record)) break;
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


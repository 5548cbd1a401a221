// Writes the fuzz targets' starting corpora, one folder per target under OUT, with the
// program's own writers: the files as the program saves them, the packs and databases as
// the data tools build them, and each target's leading parameter bytes.
//   fuzz_seeds OUT
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/byte_order.h"
#include "core/drive_log.h"
#include "core/oil_log.h"
#include "fuzz_support.h"
#include "gps/vport_block.h"
#include "media/playlist_file.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_wave.h"
#include "platform/base/clock.h"
#include "platform/base/fs.h"
#include "platform/base/registry.h"
#include "platform/base/text.h"
#include "platform/image/image.h"
#include "skin/skin_store.h"
#include "skin_names.h"
#include "tools/mknmea/route_drive.h"
#include "tools/mkskin/skin_package_writer.h"
#include "tools/radarsim/radar_script.h"
#include "voice/voice_pack_format.h"
#include "warning/point_database.h"
#include "warning/point_db_writer.h"
#include "warning/point_tracker.h"
#include "warning/user_point.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Set by main before the first seed is written; Seed builds each path from it.
fs::path g_out;
// Raised where a builder or writer reports failure. The run goes on to the remaining seeds, and
// main turns the flag into exit status 1.
bool g_failed = false;

// Writes OUT/target/name. Opening the stream truncates, so a second run into the same folder
// replaces a seed instead of adding to it.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_out / target);
    std::ofstream(g_out / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes the head by value, so nested calls build a file from left to right while named pieces such
// as a shared header stay unchanged for the next seed.
Bytes Cat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}
Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Low byte first, as fuzz::Input reads it back: 0x1234 becomes 34 12.
Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A file that cannot be opened gives an empty result, not an error.
Bytes ReadProgramFile(const std::string& name) {
    std::ifstream in(fuzz::ProgramFile(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CPointDatabase takes a prompt sink by reference; saving a list needs nothing from it, so what
// arrives is dropped.
class NoPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t, uint32_t) override {}
    void QueueText(platform::StringView, uint32_t) override {}
    void QueueRepeatingPrompt(uint16_t, uint32_t, uint32_t) override {}
    void CancelPrompt(uint16_t) override {}
};

// Fills exactly w * h pixels, row by row. The colour is the index times 0x10305 cut to 24 bits, so
// neighbours differ in all three channels: pixel 1 with alpha is 0x80010305, pixel 2 is
// 0x8002060A.
platform::Image Picture(int w, int h, bool alpha) {
    platform::Image image;
    image.width = w;
    image.height = h;
    image.hasAlpha = alpha;
    for (int i = 0; i < w * h; ++i) image.pixels.push_back((alpha ? 0x80000000u : 0xFF000000u) | (i * 0x10305u & 0xFFFFFF));
    return image;
}

Bytes Bmp24(int w, int h) {
    // Rows are padded to four bytes: for 5 by 3, 15 bytes of colour become a stride of 16 and 48
    // bytes of pixels, which makes a file of 54 + 48 = 102 bytes.
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u, pixels = stride * static_cast<uint32_t>(h);
    Bytes b = FromString("BM");
    b = Cat(b, Le32(54 + pixels));
    b = Cat(b, Le32(0));
    b = Cat(b, Le32(54));
    b = Cat(b, Le32(40));
    b = Cat(b, Le32(static_cast<uint32_t>(w)));
    b = Cat(b, Le32(static_cast<uint32_t>(h)));
    b = Cat(b, Le16(1));
    b = Cat(b, Le16(24));
    // The rest of the 40-byte info header. Zero for the compression means plain rows, and for
    // those the image size may be left at zero as well.
    for (int i = 0; i < 6; ++i) b = Cat(b, Le32(0));
    for (uint32_t i = 0; i < pixels; ++i) b.push_back(static_cast<uint8_t>(i * 37));
    return b;
}

Bytes Bmp8(int w, int h) {
    const uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u, pixels = stride * static_cast<uint32_t>(h);
    Bytes b = FromString("BM");
    b = Cat(b, Le32(54 + 16 + pixels));
    b = Cat(b, Le32(0));
    // The pixels start after the 14-byte file header, the 40-byte info header and four palette
    // entries of four bytes.
    b = Cat(b, Le32(54 + 16));
    b = Cat(b, Le32(40));
    b = Cat(b, Le32(static_cast<uint32_t>(w)));
    b = Cat(b, Le32(static_cast<uint32_t>(-h)));  // top-down
    b = Cat(b, Le16(1));
    b = Cat(b, Le16(8));
    b = Cat(b, Le32(0));
    b = Cat(b, Le32(pixels));
    b = Cat(b, Le32(0));
    b = Cat(b, Le32(0));
    // Number of palette entries. Zero here would mean the full 256 of an 8-bit bitmap, and the
    // pixel rows would be taken for colours.
    b = Cat(b, Le32(4));
    b = Cat(b, Le32(0));
    for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) b = Cat(b, Le32(c));
    // The remainder keeps each index, padding included, inside the four-entry palette.
    for (uint32_t i = 0; i < pixels; ++i) b.push_back(static_cast<uint8_t>(i % 4));
    return b;
}

Bytes Jpeg(int w, int h) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error, so no return code is looked
    // at below.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself and enlarges it as
    // needed.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Derives the defaults from in_color_space, so the colour space has to be set before and the
    // quality after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop and also shifts the pattern
    // by 5 from row to row.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 11 + cinfo.next_scanline * 5);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The pointer and size are final only after jpeg_finish_compress. The bytes are copied here
    // because the buffer, allocated by the library with malloc, is the caller's to free.
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

// An icon file holding one image (a PNG, or a DIB with its AND mask).
Bytes Ico(int w, int h, const Bytes& payload) {
    Bytes b = Cat(Le16(0), Le16(1));
    b = Cat(b, Le16(1));
    // One byte each for width and height, so a picture has to stay below 256 pixels a side to be
    // stored as it is.
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(h));
    b = Cat(b, {0, 0});
    b = Cat(b, Le16(1));
    b = Cat(b, Le16(32));
    b = Cat(b, Le32(static_cast<uint32_t>(payload.size())));
    // Offset of the payload: 6 bytes of file header plus one directory entry of 16.
    b = Cat(b, Le32(22));
    return Cat(b, payload);
}

Bytes IconDib32(int w, int h) {
    Bytes b = Le32(40);
    b = Cat(b, Le32(static_cast<uint32_t>(w)));
    // An icon's DIB states twice its height, because the colour rows and the AND mask below them
    // count together. A 4 by 4 icon says 8.
    b = Cat(b, Le32(static_cast<uint32_t>(2 * h)));
    b = Cat(b, Le16(1));
    b = Cat(b, Le16(32));
    for (int i = 0; i < 6; ++i) b = Cat(b, Le32(0));
    for (int i = 0; i < w * h; ++i) b = Cat(b, Le32(0x80000000u | static_cast<uint32_t>(i) * 0x10101u));
    // One mask bit per pixel, rows padded to 32 bits. For 4 by 4 that is 4 bytes a row and 16 in
    // all, after 40 bytes of header and 64 of colour.
    const int maskStride = ((w + 31) / 32) * 4;
    b.insert(b.end(), static_cast<size_t>(maskStride * h), 0x0F);
    return b;
}

Bytes Wbmp(int w, int h) {
    // Type 0, the fixed header byte, then width and height. The format stores sizes in groups of
    // seven bits, so one byte each holds only for values below 128.
    Bytes b = {0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
    // One bit per pixel in whole bytes: 13 pixels take 2 bytes, so five rows take 10.
    const int stride = (w + 7) / 8;
    for (int i = 0; i < stride * h; ++i) b.push_back(static_cast<uint8_t>(0xA5 ^ i));
    return b;
}

void NmeaSeeds() {
    using namespace mknmea;
    std::vector<RouteWaypoint> route = {{31.2304, 121.4737, 50, 2}, {31.2404, 121.4837, 60, 0}, {31.2504, 121.4737, 0, 3}};
    DriveOptions options;
    ParseUtc("2026-12-15T08:00:00Z", options.startUtcMs);
    const std::string drive = WriteDrive(PlanDrive(route, options), options.rateHz);
    // The cut at 6000 characters may fall inside a sentence, so the seed can end on an incomplete
    // one.
    const Bytes bytes = FromString(drive.substr(0, 6000));
    for (uint8_t block : {0, 1, 7, 100}) Seed("nmea", "drive_block" + std::to_string(block), Cat({block}, bytes));

    // Lines that never end, in the reader's 100-byte blocks: a sentence that never gets its
    // checksum or line end, a wrong-baud line's noise with no line end at all, and epochs
    // back to back without a pause.
    std::string sentence = "$GPRMC,081500.00,A,3030.0000,S,12030.0000,E";
    while (sentence.size() < 6000) sentence += ",10.0,87.5";
    Seed("nmea", "endless_sentence", Cat({100}, FromString(sentence)));
    Bytes noise;
    // Start of a xorshift generator. It has to be nonzero, since zero would yield only zeros;
    // being fixed, it gives the same noise on each run.
    uint32_t x = 0x2545F491;
    for (int i = 0; i < 6000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise.push_back(static_cast<uint8_t>(x | 0x80));  // bytes read at the wrong rate
    }
    Seed("nmea", "wrong_baud", Cat({100}, noise));
    // One epoch: from the start of the drive through the line end of its first $GPRMC. If none is
    // found, npos + 1 wraps to 0 and the epoch is empty; the loop below tests for that, as it
    // would otherwise never end.
    const std::string epoch = drive.substr(0, drive.find('\n', drive.find("$GPRMC")) + 1);
    std::string stream;
    while (!epoch.empty() && stream.size() < 6000) stream += epoch;
    Seed("nmea", "no_pause", Cat({100}, FromString(stream.substr(0, 6000))));
}

void ImageSeeds() {
    const Bytes png = platform::EncodePng(Picture(5, 3, true));
    Seed("image_png", "rgba", png);
    Seed("image_png", "rgb", platform::EncodePng(Picture(3, 4, false)));
    Seed("image_bmp", "bgr24", Bmp24(5, 3));
    Seed("image_bmp", "indexed8", Bmp8(6, 2));
    // Neither side is a multiple of the 8-pixel JPEG block, so the picture ends in partly filled
    // blocks.
    Seed("image_jpeg", "rgb", Jpeg(17, 9));
    // The directory entry repeats the size of the PNG it wraps, 5 by 3.
    Seed("image_ico", "png", Ico(5, 3, png));
    Seed("image_ico", "dib32", Ico(4, 4, IconDib32(4, 4)));
    Seed("image_wbmp", "mono", Wbmp(13, 5));
}

void SkinSeeds() {
    SkinPackageWriter writer;
    const std::pair<const char16_t*, const char16_t*> texts[] = {
        {fuzz::kSkinPointName, u"{120,40}"}, {fuzz::kSkinRectName, u"{0,0,800,480}"}, {fuzz::kSkinIntName, u"24"},
        {fuzz::kSkinColorName, u"{255,128,0}"}, {fuzz::kSkinPairName, u"3|4"}};
    std::string error;
    for (const auto& [name, value] : texts)
        if (!writer.AddText(name, value, &error)) std::fprintf(stderr, "fuzz_seeds: skin: %s\n", error.c_str());
    writer.AddImage(fuzz::kSkinImageName, 3, platform::EncodePng(Picture(8, 4, false)));
    writer.AddImage(fuzz::kSkinIconName, 0, Bmp24(3, 3));
    const Bytes package = writer.Build(&error);
    // An empty package marks the run as failed but does not stop it, so the cuts below have to
    // work on zero bytes too.
    if (package.empty()) {
        std::fprintf(stderr, "fuzz_seeds: skin: %s\n", error.c_str());
        g_failed = true;
    }
    Seed("skin", "package", package);
    // Packages that cannot be read: each ends the program as a missing one does.
    Seed("skin", "empty", {});
    Seed("skin", "one_byte", {0x03});
    Bytes noise(4096);
    // A linear congruential generator with a fixed start. Bits 16 to 23 are taken because its low
    // bits repeat after short cycles; the first state is 833668133, which gives the byte 0xB0.
    uint32_t state = 28;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    Seed("skin", "random", noise);
    Seed("skin", "half", Bytes(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(package.size() / 2)));
    // The test for an empty package keeps the end from moving before the beginning.
    Seed("skin", "last_byte_cut", Bytes(package.begin(), package.end() - (package.empty() ? 0 : 1)));
}

std::vector<DB_RECORD> Records() {
    std::vector<DB_RECORD> records;
    // Twelve records in a line, each 150 units of latitude and 90 of longitude from the one
    // before. The second value climbs by 15 to 165 and so stays below 180 without wrapping.
    for (int i = 0; i < 12; ++i)
        records.push_back(DB_RECORD{static_cast<uint8_t>(i & 1), static_cast<uint8_t>(i * 15 % 180),
                                    static_cast<uint8_t>(1 + i % 30), 0, 3123040 + i * 150, 12147370 + i * 90,
                                    static_cast<int16_t>(i * 3), static_cast<int16_t>(-i)});
    return records;
}

// Both seeds place the position at 300 and 180 units from the first record, which is exactly the
// third one that Records makes (2 * 150 and 2 * 90).
void PointDbSeeds() {
    // Leading bytes: scrambled flag, latitude, longitude, heading, speed.
    const Bytes head = Cat(Cat(Cat(Le32(3123040 + 300), Le32(12147370 + 180)), Le16(40)), {60});
    PointDbOptions plain;
    plain.plain = true;
    plain.mask = 0x1234567;
    // The first byte has to agree with how the file is built: 0 with a plain one, 1 with a
    // scrambled one.
    Seed("point_db", "plain", Cat(Cat({0}, head), BuildPointDb(plain, Records())));
    PointDbOptions scrambled;
    scrambled.mask = 0x89ABCDE;
    Seed("point_db", "scrambled", Cat(Cat({1}, head), BuildPointDb(scrambled, Records())));
}

void UserListSeeds() {
    // These four are passed to the database by reference and declared ahead of it, so they are
    // destroyed after it.
    GPS_INFO info{};
    NoPrompts prompts;
    platform::FakeClock clock{1000};
    platform::String version;
    CPointDatabase db(info, prompts, clock, version);
    std::vector<USER_POINT> points;
    for (int i = 0; i < 4; ++i) {
        USER_POINT p{};
        p.nLatitude = 3123040 + i * 100;
        p.nLongitude = 12147370 + i * 100;
        p.wHeading = static_cast<uint16_t>(i * 90);
        p.wCategory = 1;
        p.wType = static_cast<uint16_t>(1 + i);
        p.wLimit = static_cast<uint16_t>(i ? 60 : 20);
        const char16_t when[] = u"2026-12-15 08:00:00";
        // sizeof counts the terminating zero: 19 characters and the zero are 20 units, or 40
        // bytes, which szCaptureTime has to hold.
        std::memcpy(p.szCaptureTime, when, sizeof when);
        points.push_back(p);
    }
    // The list goes through the program's own writer into the USER folder that SetUp made, and is
    // read back from there. A result other than 1 counts as failure.
    if (db.GetTracker().SaveList(points, u"seed.dat") != 1) g_failed = true;
    const Bytes list = ReadProgramFile("USER/seed.dat");
    const Bytes head = Cat(Cat(Le32(3123040), Le32(12147370)), Le16(0));
    // The same list and the position of its first point, once for each value of the selecting
    // byte.
    for (uint8_t which : {0, 1, 2}) Seed("user_lists", "list" + std::to_string(which), Cat(Cat({which}, head), list));
}

void SettingsSeeds() {
    SkinPackageWriter skin;
    skin.AddText(u"叠加_固定_默认悬浮位置", u"{120,40}");
    skin.AddText(u"叠加_雷达_默认悬浮位置", u"{300,40}");
    skin.AddText(u"主_速度悬浮_位置", u"{600,20}");
    // The package has to lie in the program folder under the name the skin store gives, and be
    // there before CAppCore is constructed below.
    if (!skin.WriteFile(fuzz::ProgramFile(platform::Utf16ToUtf8(SkinStore::PackageName())))) g_failed = true;
    // Redirects the registry to a file in the temporary tree before the core is constructed and
    // before the keys below are created.
    platform::SetRegistryFile(fuzz::ProgramFile("registry.txt"));
    {
        // The block ends the core, then the clock it refers to, before the skin store is freed.
        platform::FakeClock clock{1000};
        CAppCore core(clock);
        core.SaveSettings();
    }
    GetSkinStore().Free();
    Seed("prevset", "saved", ReadProgramFile("prevset.dat"));

    platform::RegistryKey key;
    if (key.Create(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR")) {
        key.SetString(u"oil_price", u"7.5元");
        key.SetString(u"pointdb_key", u"3d8a51e207b96cf41e9348d52a");
    }
    platform::RegistryKey drivers;
    if (drivers.Create(platform::RegistryHive::LocalMachine, u"Drivers\\Active\\60001")) drivers.SetString(u"Name", u"COM3:");
    // Taken only after both keys are filled, so that one seed holds values from both hives.
    Seed("registry", "saved", ReadProgramFile("registry.txt"));

    const std::string ini = platform::Utf16ToGbk(u"skin_path=\\sdmmc\\皮肤\r\nauto_select_ui={7,19}\r\nsound=1\r\n");
    Seed("config_ini", "gbk", FromString(ini));
}

void MediaSeeds() {
    PLAYLIST_FILE list;
    list.dwState = 1;
    list.dwIndex = 1;
    list.strFolder = u"\\SDMMC\\音乐";
    list.arrPaths = {u"\\SDMMC\\音乐\\一.mp3", u"\\SDMMC\\音乐\\two.wav"};
    Seed("playlist", "two_tracks", BuildPlaylistFile(list));

    // What the lyric target reads ahead of the file: the length 240000, a first play time of
    // 12500, and 300, which it multiplies by 100 to get 30000.
    const Bytes head = Cat(Cat(Le32(240000), Le32(12500)), Le16(300));
    const platform::String lrc = u"[ti:歌名]\r\n[ar:歌手]\r\n[offset:500]\r\n[00:01.00]第一行\r\n[00:05.50][01:10.00]第二行\r\n[00:09.25]第三行\r\n";
    Seed("lyric", "gbk", Cat(head, FromString(platform::Utf16ToGbk(lrc))));
    // The little-endian byte order mark; the units that follow are written low byte first to match
    // it.
    Bytes utf16 = {0xFF, 0xFE};
    for (char16_t c : lrc) utf16 = Cat(utf16, Le16(c));
    Seed("lyric", "utf16", Cat(head, utf16));

    platform::PcmFormat format;
    std::vector<int16_t> samples(400);
    // A sawtooth with a period of 50 samples, from -15000 up to 14400, well within 16 bits.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 50) * 600 - 15000);
    const Bytes wav = platform::BuildWaveImage(format, samples.data(), static_cast<uint32_t>(samples.size() * 2));
    Seed("wav", "mono16", wav);
    format.channels = 2;
    format.bitsPerSample = 8;
    // The same buffer read as 8-bit stereo: 400 bytes, half of its 800, make 200 frames of two
    // channels.
    Seed("wav", "stereo8", platform::BuildWaveImage(format, samples.data(), 400));

    // Uncompressed 16-bit mono. The fields have to agree: a frame is 2 bytes, and 22050 frames a
    // second make 44100 bytes.
    const WAVEFORMATEX clipFormat{1, 1, 22050, 44100, 2, 16, 0};
    const Bytes pcm(Bytes(samples.size() * 2, 0x40));
    const Bytes pack = BuildVoicePack(clipFormat, {VoiceClip{u"di", pcm}, VoiceClip{u"前方", pcm}, VoiceClip{u"测速", pcm}});
    // A count, then that many UTF-16 units. Of the three characters the first two spell the second
    // clip's name, while the last only begins the third's.
    Bytes text = {3};
    for (char16_t c : std::u16string(u"前方测")) text = Cat(text, Le16(c));
    Seed("voice_pack", "three_clips", Cat(text, pack));
}

void LogSeeds() {
    DRIVE_DAY day{};
    day.wYear = 26;
    day.wMonth = 12;
    day.wDay = 15;
    day.wTripCount = 2;
    day.trips[0].wMaxSpeed = 88;
    day.trips[0].dwDistance = 12000;
    // The start is 08:00 UTC on the day set above, and the last time is 2000 seconds later. The
    // second trip is a plain copy, so wTripCount matches the two entries filled in.
    day.trips[0].tStart = 1797321600;
    day.trips[0].tLast = 1797323600;
    day.trips[1] = day.trips[0];
    // Two bytes come before the day, here 1 and 0, since the vector starts zeroed.
    Bytes file(2 + kDriveDaySize);
    file[0] = 1;
    WriteDriveDay(file.data() + 2, day);
    // The three leading bytes repeat the year, month and day stored in the record.
    Seed("drive_log", "one_day", Cat({26, 12, 15}, file));

    Bytes oil(kOilHeaderSize + kOilRecordSize);
    WriteOilHeader(oil.data(), MakeOilHeader(kOilNewLogDate));
    OilRecord record{};
    record.dwDate = PackOilDate(2026, 12, 1, 8, 30);
    record.dwLastUpdate = record.dwDate;
    // 320 km on 40 litres is 12.5 litres per 100 km, and 40 litres at 7.8 cost 312.
    record.fTotalKm = 320;
    record.fLitres = 40;
    record.fUnitPrice = 7.8f;
    WriteOilRecord(oil.data() + kOilHeaderSize, record);
    Seed("oil_log", "one_record", Cat({0, 0, 24, 0x10, 0x27}, oil));

    std::vector<radarsim::Step> steps;
    std::string error;
    radarsim::ParseScript("band k 2; band ka 3; band laser; clear; query; raw AA 13 FF", steps, error);
    Bytes module;
    // Turns the parsed script into one byte stream: raw bytes go in unchanged, a code or a query
    // becomes a pair starting with 0xAA, and a step of another kind adds nothing.
    for (const radarsim::Step& s : steps) {
        if (s.kind == radarsim::Step::Raw) module = Cat(module, FromString(s.bytes));
        else if (s.kind == radarsim::Step::Code) module = Cat(module, {0xAA, s.code});
        else if (s.kind == radarsim::Step::Query) module = Cat(module, {0xAA, 0x54});
    }
    const std::string config = "port=4\r\nbaund=9600\r\n";
    // The length byte tells where the configuration ends and the module's bytes begin. The text is
    // 8 + 12 = 20 bytes here; it has to stay under 256 to fit.
    Seed("radar", "module", Cat(Cat({static_cast<uint8_t>(config.size())}, FromString(config)), module));
}

// Drives for the matcher (fuzz/matcher.cpp): flags (the short voice mode, the number of the
// driver's points, every point on the road), speed byte, point count, ten bytes a point
// (flags, code - 1, heading, units along the road, units aside, the two offsets of the
// reference point), five bytes for each of the driver's points (flags, code - 1, units along
// the road, units aside), then the drive's steps.
struct SeedPoint {
    // The code counts from 1, as in the matcher; MatcherDrive stores it less one.
    uint8_t flags, code;
    uint16_t along;
    int16_t latOffset;
};
struct SeedOwnPoint {
    uint8_t code;
    uint16_t along;
    int8_t aside;
};
// The inverse of the matcher's input reading. It needs one to eight points, because the count is
// stored less one and read modulo 8, and at most three of the driver's own. Codes have to be
// distinct across both lists, since the matcher moves a taken code on to the next free one.
Bytes MatcherDrive(uint8_t flags, uint16_t kmh, const std::vector<SeedPoint>& points, const Bytes& steps,
                   const std::vector<SeedOwnPoint>& own = {}) {
    const uint8_t allFlags = static_cast<uint8_t>(flags | own.size() << 1);
    // The added 1 makes up for the division rounding down on both sides: 80 km/h gives 70 * 255 /
    // 290 = 61, stored as 62, which the matcher reads as 10 + 70 = 80. A stored 61 would come back
    // as 79.
    Bytes b = {allFlags, static_cast<uint8_t>((kmh - 10) * 255 / 290 + 1), static_cast<uint8_t>(points.size() - 1)};
    // Fields in the order ReadPoint takes them. The zeros are the heading byte, the distance aside
    // and the high byte of the longitude offset.
    for (const SeedPoint& p : points) {
        b = Cat(b, {p.flags, static_cast<uint8_t>(p.code - 1), 0});
        b = Cat(b, Le16(p.along));
        b = Cat(b, {0});
        b = Cat(b, Le16(static_cast<uint16_t>(p.latOffset)));
        b = Cat(b, {0});
    }
    for (const SeedOwnPoint& p : own) {
        b = Cat(b, {1, static_cast<uint8_t>(p.code - 1)});  // a camera for northbound traffic
        b = Cat(b, Le16(p.along));
        b = Cat(b, {static_cast<uint8_t>(p.aside)});
    }
    return Cat(b, steps);
}

void MatcherSeeds() {
    // Point flags: kind 1 (or 0), for northbound traffic, on the road; the reference point on
    // the point, or (offsets / 256) 60 units beyond it.
    constexpr uint8_t kOnPoint = 0x39, kBeyond = 0x09, kKindZero = 0x38;
    // Drive flags: the short voice mode, every point on the road.
    constexpr uint8_t kShort = 1, kOnTheRoad = 8;
    // Steps: 32 s of driving, 22 s, a turn of 20 degrees, back on the road's course.
    const uint8_t drive32 = 31 << 3, drive22 = 21 << 3, turn = 3;
    // Builds step 6, reported once. The time is the inverse of the matcher's 5000 + code * 18234 /
    // 1000 and rounds down: 9000 ms gives code 219, read back as 8993 ms. It has to be at least
    // 5000, or the subtraction wraps.
    auto silence = [](uint32_t ms, uint8_t tensOfMetres) {
        const uint16_t code = static_cast<uint16_t>((ms - 5000) * 1000 / 18234);
        return Cat(Cat({6}, Le16(code)), {tensOfMetres});
    };
    // 128 seconds at 80 km/h are about 2558 units. The drive starts 400 units south, so it ends
    // near 2158, past both points.
    Seed("matcher", "camera_then_feature",
         MatcherDrive(0, 80, {{kOnPoint, 16, 800, 0}, {kOnPoint, 85, 1600, 0}}, {drive32, drive32, drive32, drive32}));
    // The 54 seconds of driving end near unit 679, some 121 short of the point. The silence covers
    // 100 m, so the next fix falls near 769, still before it.
    Seed("matcher", "silence_before_a_camera",
         MatcherDrive(0, 80, {{kBeyond, 17, 800, -60 * 256}},
                      Cat(Cat({drive32, drive22}, silence(9000, 10)), {drive32, drive32})));
    // The silence begins near unit 1039, after the first point, and ends near 1938. The last 96
    // seconds lead past the second point at 3800.
    Seed("matcher", "section_zone_with_a_silence",
         MatcherDrive(0, 90, {{kOnPoint, 49, 800, 0}, {kOnPoint, 131, 3800, 0}},
                      Cat(Cat({drive32, drive32}, silence(30000, 100)), {drive32, drive32, drive32})));
    // Each turn takes a signed byte of degrees: 10 turns the car off the road's course, and -10,
    // stored as 246, brings it back to 0. The matcher also drives one second after each turn.
    Seed("matcher", "short_mode_turns",
         MatcherDrive(kShort, 60, {{kOnPoint, 12, 500, 0}, {kBeyond, 110, 1200, -60 * 256}, {kOnPoint, 3, 2000, 0}},
                      {drive22, turn, 10, turn, static_cast<uint8_t>(-10), drive32, drive32, drive32}));
    // Several points on one road: a zone with a tunnel and the zone's end of kind 0 past it;
    // a camera before a monitoring point; a red-light camera before a tunnel.
    Seed("matcher", "zone_tunnel_and_its_end",
         MatcherDrive(kOnTheRoad, 110,
                      {{kOnPoint, 51, 600, 0}, {kOnPoint, 110, 1700, 0}, {kKindZero, 131, 1925, 0}},
                      {drive32, drive32, drive32, drive32}));
    // The points need not come in order of distance: the one at 1100 stands before the one at 920.
    // The drive ends near unit 1998, short of the third.
    Seed("matcher", "camera_before_a_monitoring_point",
         MatcherDrive(kOnTheRoad, 100, {{kOnPoint, 81, 1100, 0}, {kOnPoint, 16, 920, 0}, {kOnPoint, 4, 2500, 0}},
                      {drive32, drive32, drive32}));
    Seed("matcher", "short_mode_zone",
         MatcherDrive(kShort | kOnTheRoad, 80, {{kOnPoint, 49, 800, 0}, {kOnPoint, 131, 3000, 0}},
                      {drive32, drive32, drive32, drive32, drive32, drive32}));
    // A driver's camera aside of the road before a feature followed, and one on it.
    Seed("matcher", "drivers_points_before_a_feature",
         MatcherDrive(kOnTheRoad, 80, {{kOnPoint, 85, 1460, 0}, {kOnPoint, 86, 4000, 0}},
                      {drive32, drive32, drive32, drive32, drive32, drive32, drive32}, {{14, 1230, 127}, {13, 3700, 0}}));
}

// Messages from other programs (mode 0: flags, then five 32-bit fields each) and the GPS
// stream's shared block (mode 1) as the program writes it.
void ForeignSeeds() {
    // One message is 21 bytes: the flags and five 32-bit fields, the last two zero.
    auto message = [](uint8_t flags, uint32_t number, uint32_t wParam, uint32_t lParam) {
        Bytes out = {flags};
        for (uint32_t v : {number, wParam, lParam, 0u, 0u}) out = Cat(out, Le32(v));
        return out;
    };
    Seed("foreign_messages", "activate", Cat({0}, message(3, 3034, 0, 0)));
    // One mode byte serves all three messages, which follow each other without separators: 1 + 3 *
    // 21 = 64 bytes.
    Seed("foreign_messages", "several",
         Cat(Cat(Cat({0}, message(3, 3038, 0, 1)), message(3, 22274, 0, 0)), message(3, 0x10, 0, 0)));
    Seed("foreign_messages", "fix_refused", Cat({0}, message(3, 2026, 0x1000, 0x2000)));
    // Zeroed first, so that bytes WriteVPortBlock does not set are the same on each run; the seed
    // takes the whole block.
    uint8_t block[kVPortBlockSize] = {};
    const std::string rmc = "$GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E*62\r\n";
    WriteVPortBlock(block, reinterpret_cast<const uint8_t*>(rmc.data()), rmc.size());
    Seed("foreign_messages", "vport_block", Cat({1}, Bytes(block, block + sizeof block)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    g_out = argv[1];
    // Has to come before the seeds that save through the program's own files, such as the user
    // lists and settings, since their paths lie in the tree made here.
    fuzz::SetUp();
    NmeaSeeds();
    ImageSeeds();
    SkinSeeds();
    PointDbSeeds();
    MatcherSeeds();
    UserListSeeds();
    SettingsSeeds();
    MediaSeeds();
    LogSeeds();
    ForeignSeeds();
    return g_failed ? 1 : 0;
}

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "gps/gps_manager.h"
#include "gps/gps_port.h"
#include "gps/nmea_parser.h"
#include "gps/vport_block.h"
#include "platform/io/ipc.h"
#include "platform/window/window_headless.h"
#include "support/gps_fakes.h"
#include "support/ipc_prefix.h"
#include "support/serial_line.h"
#include "support/temp_device.h"
#include "tools/mknmea/nmea_writer.h"

using mknmea::NmeaSentence;

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// GGA with `sats` satellites, GSA in `mode`, RMC with `status` and 10 knots.
std::string Epoch(int sats, char status, char mode = 'A', const char* time = "081500") {
    return NmeaSentence(std::string("GPGGA,") + time + ".00,3030.0000,S,12030.0000,E,1," + std::to_string(sats) +
                        ",1.9,61.5,M,0.0,M,,") +
           NmeaSentence(std::string("GPGSA,") + mode + ",3,03,06,11,,,,,,,,,,2.7,1.9,2.2") +
           NmeaSentence(std::string("GPRMC,") + time + ".00," + status +
                        ",3030.0000,S,12030.0000,E,10.0,87.5,151226,,,A");
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class GpsManagerTest : public ::testing::Test {
protected:
    GpsManagerTest()
        : ipc({"Quintar_Mapping_Memory", "Quintar_Mapping_GPS"}, {"Quintar VPort Mutex", "Quintar_Mutex_GPS"}),
          clock(5000),
          display(platform::HeadlessOptions{&clock}) {
        info.wYear = 25;
        info.wMonth = 1;
        info.wDay = 1;
    }

    CGpsManager& Make() {
        gps = std::make_unique<CGpsManager>(sink, info, clock);
        return *gps;
    }
    void Feed(const std::string& s, int simulated = 0) { gps->OnGpsData(Bytes(s), static_cast<int>(s.size()), simulated); }

    // The program's view of Quintar_Mapping_Memory, opened as another reader would.
    platform::ipc::SharedMemory& Block() {
        if (!block.IsOpen()) block.Open("Quintar_Mapping_Memory", kVPortBlockSize);
        return block;
    }
    // Another program writing Quintar_Mapping_GPS.
    void BumpGpsCounter() {
        platform::ipc::SharedMemory b;
        platform::ipc::NamedMutex m;
        ASSERT_TRUE(b.Open("Quintar_Mapping_GPS", kVPortBlockSize));
        ASSERT_TRUE(m.Open("Quintar_Mutex_GPS"));
        m.Lock();
        uint8_t x = 'x';
        WriteVPortBlock(b.Data(), &x, 1);
        m.Unlock();
    }
    std::string UserFile(const std::string& name) { return dev.ProgramFile("USER/" + name); }

    TempDevice dev;
    TempDevDir devDir;
    ScopedIpcPrefix ipc;
    platform::FakeClock clock;
    platform::HeadlessDisplay display;
    GPS_INFO info = {};
    RecordingFixSink sink;
    YesAnsweringMessages messages;
    RecordingMainWindow mainWindow;
    platform::ipc::SharedMemory block;
    std::unique_ptr<CGpsManager> gps;  // last: gone before everything it uses
};

}  // namespace

TEST_F(GpsManagerTest, BlockIsSharedUpTo2000BytesAndParsedWhole) {
    Make();
    // 2500 bytes with the only RMC beyond the shared part.
    std::string filler(2100, 'z');
    std::string rmc = NmeaSentence("GPRMC,081500.00,A,3030.0000,S,12030.0000,E,10.0,87.5,151226,,,A");
    std::string blockBytes = filler + rmc + std::string(2500 - filler.size() - rmc.size(), 'y');
    ASSERT_EQ(blockBytes.size(), 2500u);
    Feed(blockBytes);

    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(gps->GetFixCount(), 1);
    // Another process sees length 2000, the first 2000 bytes and the counter at 1.
    pid_t child = fork();
    if (child == 0) {
        platform::ipc::SharedMemory b;
        if (!b.Open("Quintar_Mapping_Memory", kVPortBlockSize)) _exit(2);
        const uint8_t* p = b.Data();
        bool ok = Le32(p) == 2000 && std::memcmp(p + 4, blockBytes.data(), 2000) == 0 && Le32(p + 4008) == 1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(GpsManagerTest, OneFixPerBlockFromTheWholeBlock) {
    Make();
    Feed(Epoch(7, 'A', 'A', "081500") + Epoch(8, 'A', 'M', "081501"));
    std::vector<RecordedFix> fixes = sink.Fixes();
    ASSERT_EQ(fixes.size(), 1u);
    const RecordedFix& f = fixes[0];
    EXPECT_STREQ(f.fix.szTime, "081501");
    EXPECT_STREQ(f.fix.szDate, "151226");
    EXPECT_DOUBLE_EQ(f.fix.dLatitude, -30.5);
    EXPECT_DOUBLE_EQ(f.fix.dLongitude, 120.5);
    EXPECT_DOUBLE_EQ(f.fix.dSpeed, 18.6);
    EXPECT_DOUBLE_EQ(f.fix.dCourse, 87.5);
    EXPECT_DOUBLE_EQ(f.fix.dAltitude, 61.5);
    EXPECT_EQ(f.status.wSatsUsed, 8);
    EXPECT_EQ(f.status.wSelMode, 2);
    EXPECT_EQ(f.status.wFixType, 3);
    EXPECT_EQ(f.status.nPDOP, 2);
    EXPECT_EQ(f.status.nHDOP, 1);
    EXPECT_EQ(f.status.nVDOP, 2);
    EXPECT_EQ(f.live, 1);

    std::vector<RecordingMainWindow::Posted> posts = mainWindow.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, 2026u);
    EXPECT_EQ(posts[0].wParam, reinterpret_cast<uintptr_t>(&gps->m_status));
    EXPECT_EQ(posts[0].lParam, reinterpret_cast<intptr_t>(&gps->m_fix));
    EXPECT_EQ(std::memcmp(&gps->m_fix, &f.fix, sizeof(GPS_FIX)), 0);

    // A block without an RMC publishes nothing.
    Feed(NmeaSentence("GPGGA,081502.00,,,,,0,00,,,M,,M,,"));
    EXPECT_EQ(sink.Count(), 1u);
}

// Blocks that come sooner than 20 ms after the last copy are parsed and published at once
// but held for the shared block, whose copies stay 20 ms apart: the held bytes go out
// together (the newest 2000 of them) once the gap has passed, with the next block or when
// the reader finds its line quiet.
TEST_F(GpsManagerTest, BlocksWithinTheGapAreParsedAtOnceAndSharedTogether) {
    Make();
    const auto shared = [&] {
        uint8_t data[kVPortMaxData];
        const size_t n = ReadVPortData(Block().Data(), data);
        return std::string(reinterpret_cast<const char*>(data), n);
    };
    const auto copies = [&] { return Le32(Block().Data() + 4008); };
    EXPECT_EQ(gps->HeldBytesDueIn(), CGpsManager::kNothingHeld);
    Feed(std::string(100, 'a'));
    EXPECT_EQ(copies(), 1u);
    EXPECT_EQ(gps->HeldBytesDueIn(), CGpsManager::kNothingHeld);

    const std::string epoch = Epoch(8, 'A');
    Feed(epoch);
    EXPECT_EQ(sink.Count(), 1u);  // published without waiting
    EXPECT_EQ(copies(), 1u);
    EXPECT_EQ(gps->HeldBytesDueIn(), 20u);
    clock.Advance(5);
    Feed("bbb");
    EXPECT_EQ(copies(), 1u);
    EXPECT_EQ(gps->HeldBytesDueIn(), 15u);
    clock.Advance(15);
    EXPECT_EQ(gps->HeldBytesDueIn(), 0u);
    gps->ShareHeldBytes();  // the reader's line is quiet
    EXPECT_EQ(copies(), 2u);
    EXPECT_EQ(shared(), epoch + "bbb");
    EXPECT_EQ(gps->HeldBytesDueIn(), CGpsManager::kNothingHeld);

    // More than one copy takes: the newest 2000 bytes, shared with the block after the gap.
    std::string all;
    for (int i = 0; i < 30; ++i) {
        const std::string block(100, static_cast<char>('A' + i % 26));
        Feed(block);
        all += block;
    }
    EXPECT_EQ(copies(), 2u);
    clock.Advance(20);
    Feed("tail");
    all += "tail";
    EXPECT_EQ(copies(), 3u);
    EXPECT_EQ(shared(), all.substr(all.size() - 2000));
    // A block after the gap with nothing held goes alone, as it came.
    clock.Advance(20);
    Feed("alone");
    EXPECT_EQ(copies(), 4u);
    EXPECT_EQ(shared(), "alone");

    // Close drops what is held; the block keeps its last copy.
    Feed("held");
    gps->Close();
    EXPECT_EQ(gps->HeldBytesDueIn(), CGpsManager::kNothingHeld);
    EXPECT_EQ(copies(), 4u);
}

TEST_F(GpsManagerTest, SatellitesUsedAndSelectionMode) {
    Make();
    struct Case {
        int sats;
        char status;
        char mode;
        uint16_t used, sel;
    } cases[] = {{15, 'A', 'A', 12, 1}, {0, 'A', 'M', 3, 2}, {5, 'V', 'A', 2, 1},
                 {3, 'V', 'A', 2, 1},   {12, 'V', 'A', 2, 1}, {2, 'V', 'M', 2, 2}};
    for (const Case& c : cases) {
        size_t before = sink.Count();
        Feed(Epoch(c.sats, c.status, c.mode));
        ASSERT_EQ(sink.Count(), before + 1) << c.sats << c.status;  // a "V" fix is published too
        RecordedFix f = sink.Fixes().back();
        EXPECT_EQ(f.status.wSatsUsed, c.used) << c.sats << c.status;
        EXPECT_EQ(f.status.wSelMode, c.sel) << c.mode;
    }
    EXPECT_EQ(mainWindow.Posts().size(), std::size(cases));
}

// Three satellites used or more is a fix to the fix update. Only an RMC that says "A" gives
// one, whatever GGA counts: a receiver in a tunnel may count 3 or more and still say "V".
TEST_F(GpsManagerTest, OnlyAnRmcThatSaysAIsAFixWhateverGgaCounts) {
    Make();
    const auto epoch = [](int sats, const std::string& status) {
        return NmeaSentence("GPGGA,081500.00,3030.0000,S,12030.0000,E," + std::string(status == "A" ? "1" : "0") +
                            "," + (sats < 10 ? "0" : "") + std::to_string(sats) + ",99.9,61.5,M,0.0,M,,") +
               NmeaSentence("GPGSA,A," + std::string(status == "A" ? "3" : "1") + ",,,,,,,,,,,,,99.9,99.9,99.9") +
               NmeaSentence("GPRMC,081500.00," + status + (status == "A" ? ",3030.0000,S,12030.0000,E,10.0,87.5" : ",,,,,,") +
                            ",151226,,,N");
    };
    for (int sats : {0, 1, 2, 3, 4, 8, 12, 15}) {
        for (const std::string status : {"A", "V", "", "X"}) {
            SCOPED_TRACE(testing::Message() << sats << " satellites in GGA, RMC status \"" << status << "\"");
            const size_t before = sink.Count();
            Feed(epoch(sats, status));
            ASSERT_EQ(sink.Count(), before + 1);
            const uint16_t used = sink.Fixes().back().status.wSatsUsed;
            EXPECT_EQ(used >= 3, status == "A") << used << " satellites used";
            EXPECT_EQ(used, status == "A" ? std::clamp(sats, 3, 12) : std::min(sats, 2));
        }
    }
}

TEST_F(GpsManagerTest, CloseStopsAndClearsEverything) {
    Make();
    Feed(Epoch(8, 'A'));
    ASSERT_EQ(gps->GetFixCount(), 1);
    gps->Close();
    EXPECT_EQ(gps->GetFixCount(), 0);
    GPS_FIX zeroFix{};
    GPS_STATUS zeroStatus{};
    EXPECT_EQ(std::memcmp(&gps->m_fix, &zeroFix, sizeof zeroFix), 0);
    EXPECT_EQ(std::memcmp(&gps->m_fixWork, &zeroFix, sizeof zeroFix), 0);
    EXPECT_EQ(std::memcmp(&gps->m_status, &zeroStatus, sizeof zeroStatus), 0);
    EXPECT_EQ(std::memcmp(&gps->m_statusWork, &zeroStatus, sizeof zeroStatus), 0);
    EXPECT_EQ(gps->Parser()->m_cRmcStatus, 'V');  // parser reset
    // The shared block keeps its content.
    EXPECT_EQ(Le32(Block().Data() + 4008), 1u);
}

TEST_F(GpsManagerTest, RawLogStartsWithSatellitesAndFillsItsBufferExactly) {
    Make();
    gps->SetSaveLog(1);
    const std::string path = UserFile("20250101.LOG");
    dev.WriteFile("vkr/USER/20250101.LOG", "old|");

    Feed(Epoch(0, 'V'));  // no satellites yet: not logged
    std::string noise(100, 'n');
    gps->WriteRawLog(Bytes(noise), 100);
    Feed(Epoch(5, 'A'));  // from here on
    const int first = static_cast<int>(Epoch(5, 'A').size());
    // Fill the 8192-byte buffer exactly, then one more block flushes it.
    std::string rest(8192 - first, 'r');
    gps->WriteRawLog(Bytes(rest), static_cast<int>(rest.size()));
    EXPECT_EQ(ReadWholeFile(path), "old|");
    info.wDay = 2;  // the flush names the file by the date at that moment
    std::string next(10, 'x');
    gps->WriteRawLog(Bytes(next), 10);
    EXPECT_EQ(ReadWholeFile(path), "old|");
    EXPECT_EQ(ReadWholeFile(UserFile("20250102.LOG")), Epoch(5, 'A') + rest);
    std::string tooBig(8192, 'b');
    gps->WriteRawLog(Bytes(tooBig), 8192);  // dropped

    // Close writes what the buffer holds, to the day of its last block.
    info.wDay = 3;
    gps->Close();
    EXPECT_EQ(ReadWholeFile(UserFile("20250102.LOG")), Epoch(5, 'A') + rest + next);
    EXPECT_FALSE(std::filesystem::exists(UserFile("20250103.LOG")));
    // And destruction writes a later remainder.
    gps->WriteRawLog(Bytes(next), 10);
    gps.reset();
    EXPECT_EQ(ReadWholeFile(UserFile("20250103.LOG")), next);
}

TEST_F(GpsManagerTest, RawLogFileThatCannotOpenDropsTheBuffer) {
    Make();
    gps->SetSaveLog(1);
    std::filesystem::create_directories(dev.ProgramFile("USER/20250101.LOG"));  // a folder in its place
    Feed(Epoch(5, 'A'));
    gps->Close();
    Feed(Epoch(5, 'A'));
    gps->Close();
    EXPECT_TRUE(std::filesystem::is_directory(dev.ProgramFile("USER/20250101.LOG")));
}

TEST_F(GpsManagerTest, SimulationReplaysTheTrackInHundredByteSteps) {
    // 250 bytes: two steps and a tail that is never fed.
    std::string track = Epoch(6, 'A');
    track += std::string(250 - track.size(), '-');
    ASSERT_LT(Epoch(6, 'A').size(), 200u);
    dev.WriteFile("vkr/test_gps.dat", track);
    Make();
    messages.Answer(ID_YES);
    ASSERT_EQ(gps->OpenGps(0), 1);
    EXPECT_FALSE(gps->Port()->IsOpen());  // no port in simulation
    ASSERT_NE(gps->SimTimerId(), 0u);
    std::vector<YesAnsweringMessages::Shown> shown = messages.All();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"发现模拟轨迹文件test_gps.dat。\n是否启动VKR的模拟预警功能？（将无法真实预警）");
    EXPECT_EQ(shown[0].type, MB_TYPE_YESNO);

    platform::ipc::SharedMemory& b = Block();
    auto counter = [&] { return Le32(b.Data() + 4008); };
    platform::PumpMessages();
    EXPECT_EQ(counter(), 0u);
    clock.Advance(300);
    platform::PumpMessages();
    EXPECT_EQ(counter(), 1u);
    EXPECT_EQ(Le32(b.Data()), 100u);
    EXPECT_EQ(std::memcmp(b.Data() + 4, track.data(), 100), 0);
    clock.Advance(300);
    platform::PumpMessages();
    EXPECT_EQ(counter(), 2u);
    EXPECT_EQ(std::memcmp(b.Data() + 4, track.data() + 100, 100), 0);
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Fixes()[0].live, 0);
    for (int i = 0; i < 5; ++i) {
        clock.Advance(300);
        platform::PumpMessages();
    }
    EXPECT_EQ(counter(), 2u);  // the 50-byte tail is not fed, and there is no rewind
    EXPECT_NE(gps->SimTimerId(), 0u);
    gps->Close();
    EXPECT_EQ(gps->SimTimerId(), 0u);
}

TEST_F(GpsManagerTest, AnotherWriterPausesTheReplayUntilTwelveSecondsAfterItsLastWrite) {
    std::string track;
    while (track.size() < 100 * 80) track += Epoch(6, 'A');
    dev.WriteFile("vkr/test_gps.dat", track);
    Make();
    ASSERT_EQ(gps->OpenGps(0), 1);
    platform::ipc::SharedMemory& b = Block();
    auto counter = [&] { return Le32(b.Data() + 4008); };
    auto step = [&](uint32_t ms) {
        clock.Advance(ms);
        platform::PumpMessages();
    };
    step(300);
    step(300);
    ASSERT_EQ(counter(), 2u);
    BumpGpsCounter();
    step(300);
    EXPECT_EQ(counter(), 2u);
    EXPECT_TRUE(gps->IsExternalSource());
    // Port data is dropped while the other program feeds the stream.
    gps->OnGpsData(Bytes(Epoch(6, 'A')), static_cast<int>(Epoch(6, 'A').size()), 0);
    EXPECT_EQ(counter(), 2u);
    for (int i = 0; i < 20; ++i) step(300);  // 6 s, one more write in between
    BumpGpsCounter();
    for (int i = 0; i < 40; ++i) step(300);  // 12 s after that write
    EXPECT_EQ(counter(), 2u);
    step(300);
    step(300);
    EXPECT_FALSE(gps->IsExternalSource());
    EXPECT_GE(counter(), 3u);

    // Closing ends the pause for good: port data flows again.
    BumpGpsCounter();
    step(300);
    ASSERT_TRUE(gps->IsExternalSource());
    gps->Close();
    EXPECT_FALSE(gps->IsExternalSource());
    uint32_t before = counter();
    gps->OnGpsData(Bytes(Epoch(6, 'A')), static_cast<int>(Epoch(6, 'A').size()), 0);
    EXPECT_EQ(counter(), before + 1);
}

// The track declined and the port not there: one question and one box, however often the
// input is opened again (the start-up's second mode, the main screen's retry); a port that
// fails otherwise is told of, once.
TEST_F(GpsManagerTest, DeclinedTrackAndPortThatDoesNotOpen) {
    dev.WriteFile("vkr/test_gps.dat", Epoch(6, 'A'));
    Make();
    gps->m_nPort = 9;
    messages.Answer(ID_NO);
    EXPECT_EQ(gps->OpenGps(0), 0);
    EXPECT_EQ(gps->SimTimerId(), 0u);
    EXPECT_EQ(gps->OpenGps(1), 0);
    EXPECT_EQ(gps->OpenGps(1), 0);
    EXPECT_EQ(gps->SimTimerId(), 0u);
    std::vector<YesAnsweringMessages::Shown> shown = messages.All();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].type, MB_TYPE_YESNO);
    EXPECT_EQ(shown[1].text, u"ErrorCode:2\r\n打不开端口COM9，请关闭软件重新设置端口号！");
    EXPECT_EQ(shown[1].type, MB_TYPE_OK);
    EXPECT_EQ(shown[1].ms, 1200);

    gps->m_nPort = -1;  // no receiver found
    EXPECT_EQ(gps->OpenGps(0), 0);
    EXPECT_EQ(gps->OpenGps(1), 0);
    shown = messages.All();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].text, u"ErrorCode:2\r\n打不开端口COM-，请关闭软件重新设置端口号！");
}

// A track taken is replayed again at a later open without a second question.
TEST_F(GpsManagerTest, ATrackTakenIsReplayedAtTheNextOpenWithoutAsking) {
    dev.WriteFile("vkr/test_gps.dat", Epoch(6, 'A'));
    Make();
    messages.Answer(ID_YES);
    ASSERT_EQ(gps->OpenGps(0), 1);
    ASSERT_EQ(gps->OpenGps(1), 1);
    EXPECT_NE(gps->SimTimerId(), 0u);
    EXPECT_FALSE(gps->Port()->IsOpen());
    EXPECT_EQ(messages.All().size(), 1u);
}

TEST_F(GpsManagerTest, LineTwinPublishesPerSentence) {
    Make();
    const char16_t* line = u"$GPGGA,081500,3030.0000,S,12030.0000,E,1,05,1.0,10.0,M,,";
    gps->OnGpsLine(line, 0);
    EXPECT_EQ(sink.Count(), 1u);  // any counted line publishes
    EXPECT_EQ(Le32(Block().Data()), std::u16string_view(line).size());

    char sentence[80] = "junk$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    int length = CGpsManager::AppendNmeaChecksum(sentence, sizeof sentence);
    EXPECT_EQ(length, static_cast<int>(std::strlen(sentence)));
    EXPECT_STREQ(sentence, "junk$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    char tight[8] = "$AB";
    EXPECT_EQ(CGpsManager::AppendNmeaChecksum(tight, 8), -1);  // "$AB*00\r\n" and a zero need 9
    EXPECT_STREQ(tight, "$AB");
}

TEST_F(GpsManagerTest, SecondManagerEndsTheProcessWithAnExitLog) {
    Make();
    EXPECT_EXIT(CGpsManager(sink, info, clock), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadWholeFile(UserFile("ExitMsg.LOG")), platform::Utf16ToGbk(u"InitGPS失败！\r\n"));
}

namespace {

bool InDevShm(const std::string& objectName) {
    return std::filesystem::exists("/dev/shm/" + platform::ipc::ObjectName(objectName).substr(1));
}

}  // namespace

// The manager's shared blocks and mutexes go from /dev/shm when it goes; a reader that has
// the block mapped keeps its mapping. Objects another program made before stay.
TEST_F(GpsManagerTest, SharedObjectsItMadeAreUnlinkedWhenItGoes) {
    const std::vector<std::string> objects = {"Quintar_Mapping_Memory", "Quintar_Mapping_GPS", "mutex.Quintar VPort Mutex",
                                              "mutex.Quintar_Mutex_GPS"};
    Make();
    for (const std::string& o : objects) EXPECT_TRUE(InDevShm(o)) << o;
    ASSERT_TRUE(Block().IsOpen());
    const std::string data = "$GPRMC,1\r\n";
    Feed(data);
    gps.reset();
    for (const std::string& o : objects) EXPECT_FALSE(InDevShm(o)) << o;
    ASSERT_EQ(Le32(block.Data()), data.size());  // the reader's mapping stands
    block.Data()[4] = 'X';
    EXPECT_EQ(block.Data()[4], 'X');
    block.Close();

    // Made by another program (the writer of Quintar_Mapping_GPS): left as they are.
    platform::ipc::SharedMemory writer;
    platform::ipc::NamedMutex writerMutex;
    ASSERT_TRUE(writer.Open("Quintar_Mapping_GPS", kVPortBlockSize));
    ASSERT_TRUE(writerMutex.Open("Quintar_Mutex_GPS"));
    Make();
    gps.reset();
    EXPECT_TRUE(InDevShm("Quintar_Mapping_GPS"));
    EXPECT_TRUE(InDevShm("mutex.Quintar_Mutex_GPS"));
    EXPECT_FALSE(InDevShm("Quintar_Mapping_Memory"));
}

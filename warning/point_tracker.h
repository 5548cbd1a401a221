// The driver's points: three lists (own points, revised database points, deleted database
// points) kept as masked files in the USER\ folder, the edits on them with one undo step,
// the following of the nearest of the driver's points on each fix (before the database is
// consulted), and the removal of revised or deleted records from the database candidates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/gps_info.h"
#include "core/prompt_sink.h"
#include "platform/base/clock.h"
#include "platform/base/sync.h"
#include "platform/base/text.h"
#include "warning/db_record.h"
#include "warning/user_point.h"

class CPointDatabase;

// The list file: u32 size (12 + 80 x count), u32 key, u32 count XOR key, then the records
// masked with the key.
inline constexpr size_t kUserListHeaderSize = 12;

class CPointTracker {
public:
    enum { OP_NONE = 0, OP_ADD = 1, OP_CHANGE = 2, OP_DELETE = 3 };

    // `owner` speaks the announcements; it is not used during construction.
    CPointTracker(CPointDatabase& owner, GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock);
    virtual ~CPointTracker();
    CPointTracker(const CPointTracker&) = delete;
    CPointTracker& operator=(const CPointTracker&) = delete;

    // ---- GPS thread
    // Follows the tracked point on one fix (announcing, near and passed prompts), or looks
    // for the nearest acceptable own or revised point ahead.
    void OnGpsFix(int32_t latitude, int32_t longitude, int heading);
    // 1 when an entry of `list` nearer than `best` (metres, in/out) lies ahead on the
    // heading; it is copied into `found`.
    int FindNearest(int32_t latitude, int32_t longitude, int heading, const std::vector<USER_POINT>& list,
                    int32_t& best, USER_POINT& found) const;
    // Removes the records the driver has revised or deleted.
    void FilterCandidates(std::vector<DB_RECORD>& records);

    // ---- Start-up and files
    // Loads the own, changed and suppressed lists, in this order.
    void LoadLists();
    // Replaces `list` with the file `name` of the USER\ folder: 1, or 0 (list empty) when
    // the file is missing or its size fields do not agree with its length.
    int LoadList(std::vector<USER_POINT>& list, platform::StringView name);
    // Writes `list` to the file `name` of the USER\ folder in one atomic replace: 1, or 0
    // after telling the driver (message 9) that nothing could be stored.
    int SaveList(const std::vector<USER_POINT>& list, platform::StringView name);
    int SaveOwnList();
    int SaveChangedList();
    int SaveSuppressedList();

    // ---- Edits (user-interface thread); each returns the result of its save
    int AddPoint(const USER_POINT& point, int remember);
    // Applies a revision: an own point is replaced (moving to the end of its list), a
    // database point goes to the changed list and leaves the suppressed list.
    int ChangePoint(const USER_POINT& newPoint, const USER_POINT& oldPoint, int remember);
    // Asks, then deletes; 0 when the driver says no or saving fails.
    int DeletePoint(const USER_POINT& point);
    // Asks, then undoes the last add, change or delete: 1 when undone.
    int UndoLast();
    int HasUndoStep();

    // The tracked point, or 80 zero bytes when there is none.
    void GetCurrentPoint(USER_POINT& out);
    // Forgets the tracked point and its state.
    void ResetTracking();
    // The entry of `list` with the point's identity, or null; the caller holds the lock.
    static USER_POINT* FindPoint(std::vector<USER_POINT>& list, const USER_POINT& point);

    // State of the tracked point, read by the matcher and the main screen.
    int IsPointAnnounced();
    int IsOwnPointTracked();  // the tracked point is one of the driver's own
    int32_t GetLastDistance();
    uint16_t GetTrackedLimit();

    // Copies of the lists (the point data manager and tests).
    std::vector<USER_POINT> GetOwnList();
    std::vector<USER_POINT> GetChangedList();
    std::vector<USER_POINT> GetSuppressedList();

private:
    // false when the tracked point was passed or left and is to be dropped.
    bool FollowPoint(int32_t latitude, int32_t longitude, int heading);
    void SearchPoint(int32_t latitude, int32_t longitude, int heading);
    void SayPassed();
    std::vector<USER_POINT> CopyList(const std::vector<USER_POINT>& list);

    CPointDatabase& m_owner;
    GPS_INFO& m_gpsInfo;
    IPromptSink& m_prompts;
    platform::IClock& m_clock;

    uint32_t m_dwLastOp = OP_NONE;
    USER_POINT m_undo = {};
    uint16_t m_wLimit = 0;
    uint8_t m_bAnnounced = 0;
    uint8_t m_bNearSaid = 0;
    uint8_t m_bPassedSaid = 0;
    uint32_t m_bFromChanged = 0;
    uint8_t m_nGrowing = 0;
    uint8_t m_nApproach = 0;
    int32_t m_nLastDistance = 0;
    std::vector<USER_POINT> m_own;
    std::vector<USER_POINT> m_suppressed;
    std::vector<USER_POINT> m_changed;
    // Guards the lists and everything about the tracked point; taken before the prompt
    // queue's lock, never held across a message box.
    platform::RecursiveMutex m_lock;
    std::unique_ptr<USER_POINT> m_pTracked;
};

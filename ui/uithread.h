// The progress-timing thread: a user-interface thread per long operation that owns the
// activity popup, times each phase of the operation, enforces the erase and program
// time-outs, and on success writes the phase times to the activity list. It is driven only
// by the thread messages of engine/progress.h and deletes itself when its thread ends.
#pragma once

#include "engine/progress.h"
#include "platform/controls.h"
#include "platform/winthread.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

class CActivityDlg;
class CListBox;

// Timing state of the latest operation, as its progress thread publishes it. Each thread
// times and logs from its own copy, so a thread that is still ending is not disturbed by the
// next operation's thread, which starts these again from zero.
extern double dParseTime;
extern double dEraseTime;
extern double dProgramTime;
extern double dVerifyTime;
extern double dUploadTime;
extern double dTotalTime; // verify + erase + program + upload + parse
extern std::uint8_t bParseTimed;
extern std::uint8_t bEraseTimed;
extern std::uint8_t bProgramTimed;
extern std::uint8_t bVerifyTimed;
extern std::uint8_t bUploadTimed;
extern std::int8_t nTimedPhases; // start and next messages that carried a timed kind
extern int bOperationFinished;   // set by the first finish, cleared by a start
// Guards the timing state above, which an ending thread may still write while the next
// operation's thread starts.
std::mutex& TimingStateMutex();

// The limits beyond which a phase has timed out, in seconds.
inline constexpr double kEraseTimeLimit = 600.0;
inline constexpr double kProgramTimeLimit = 360.0;
// The refresh period of the popup, in milliseconds.
inline constexpr std::uint32_t kActivityTick = 90;

class CUIThread : public CWinThread {
public:
    // Takes the activity list of the main window that is there now: the thread writes its
    // time lines into that list only, and only while that window has not withdrawn it.
    CUIThread();
    ~CUIThread() override;

    // Loads the bitmaps and clears the timing state of the new operation.
    BOOL InitInstance() override;
    const MessageMap* GetMessageMap() const override;

    // t less as many whole divisors as it holds: the seconds within the minute for 60.0.
    static double SecondsWithinMinute(double t, double divisor);
    // Waits one refresh period.
    static void WaitTick(std::uint32_t milliseconds);

    std::array<CBitmap, 10> m_aBitmap;
    CActivityDlg* m_pActivityDlg = nullptr;

protected:
    void OnStartOperation(WPARAM kind, LPARAM);
    void OnFinish(WPARAM code, LPARAM);
    void OnNextOperation(WPARAM kind, LPARAM);

private:
    // The timing of this thread's operation.
    struct Timing {
        std::array<double, 5> times{}; // in the order of the lines on success
        std::array<bool, 5> timed{};
        std::int8_t timedPhases = 0;
        bool finished = false;
    };

    // verify + erase + program + upload + parse
    double TotalTime() const;
    // Copies the timing into the shared globals.
    void PublishTiming();
    // The phase times and the total, on success.
    void WriteTimeLines() const;
    void TimePhase(int kind);
    // One refresh of the popup; false when the phase has timed out and the thread finished.
    bool TimingPass(int kind, double elapsed, int dots);
    void Finish(int code);
    // Replaces the text of one of the popup's edits, while the popup exists.
    void SetText(CEdit CActivityDlg::*field, std::string_view text);

    Timing m_timing;
    // The list this thread's lines go to, and the withdrawals counted when it was taken.
    CListBox* m_pList = nullptr;
    std::uint64_t m_listWithdrawals = 0;
};

// Creates a progress thread and starts it; returns its identifier, to which the operation
// posts its messages (0 when the thread could not be started). The thread object deletes
// itself when its thread ends, so only the identifier may be used afterwards.
platform::ThreadId StartProgressThread();

// Takes the activity list away from the progress threads (and everyone) for good: the main
// window's list is going. A thread that is writing its lines finishes them first, and no
// thread made before the withdrawal writes another line, even into the list of a main window
// made later.
void WithdrawActivityList();

// Called with each progress thread's handle and identifier, on the thread that started it, as
// soon as it runs and before anything is posted to it; for tests that wait for the threads
// they started. An empty function stops the calls.
using ProgressThreadObserver =
    std::function<void(const platform::ThreadHandle&, platform::ThreadId)>;
void SetProgressThreadObserver(ProgressThreadObserver observer);

// Texts of the time lines, as written on success.
std::string PhaseTimeLine(int kind, double seconds);
std::string TotalTimeLine(double seconds);

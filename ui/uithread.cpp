#include "ui/uithread.h"

#include "engine/activitylist.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/listbox.h"
#include "ui/activitydlg.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

double dParseTime = 0.0;
double dEraseTime = 0.0;
double dProgramTime = 0.0;
double dVerifyTime = 0.0;
double dUploadTime = 0.0;
double dTotalTime = 0.0;
std::uint8_t bParseTimed = 0;
std::uint8_t bEraseTimed = 0;
std::uint8_t bProgramTimed = 0;
std::uint8_t bVerifyTimed = 0;
std::uint8_t bUploadTimed = 0;
std::int8_t nTimedPhases = 0;
int bOperationFinished = 0;

namespace {

// What each timed kind shows, where its time goes and how it is logged.
struct Phase {
    int kind;
    const char* word;
    double* time;
    std::uint8_t* timed;
    const char* minutesLine;
    const char* secondsLine;
};

const std::array<Phase, 5> kPhases{{
    // In the order of the lines on success.
    {OPERATION_PARSE, "Parsing file", &dParseTime, &bParseTimed,
     "Parsed file in %d minutes and %0.1f seconds.", "Parsed file in %0.1f seconds."},
    {OPERATION_ERASE, "Erasing", &dEraseTime, &bEraseTimed,
     "Erase performed in %d minutes and %0.1f seconds.", "Erase performed in %0.1f seconds."},
    {OPERATION_PROGRAM, "Programming", &dProgramTime, &bProgramTimed,
     "Program performed in %d minutes and %0.1f seconds.", "Program performed in %0.1f seconds."},
    {OPERATION_VERIFY, "Verifying", &dVerifyTime, &bVerifyTimed,
     "Verify performed in %d minutes and %0.1f seconds.", "Verify performed in %0.1f seconds."},
    {OPERATION_UPLOAD, "Uploading", &dUploadTime, &bUploadTimed,
     "Upload performed in %d minutes and %0.1f seconds.", "Upload performed in %0.1f seconds."},
}};

// The index of a timed kind in kPhases, -1 for another kind.
int PhaseIndex(int kind) {
    for (std::size_t i = 0; i < kPhases.size(); ++i)
        if (kPhases[i].kind == kind)
            return static_cast<int>(i);
    return -1;
}

const Phase* FindPhase(int kind) {
    const int index = PhaseIndex(kind);
    return index < 0 ? nullptr : &kPhases[static_cast<std::size_t>(index)];
}

// The activity list as the progress threads reach it. A thread takes the main window's list
// when it is made, with the count of withdrawals so far; a withdrawal (the window is going)
// counts one more, so a thread made before it writes nothing afterwards, whichever list a
// later main window has set meanwhile. The lock keeps a withdrawal from overtaking a thread
// that is writing.
struct ListShare {
    std::mutex mutex;
    std::uint64_t withdrawals = 0;
};

ListShare& SharedList() {
    static ListShare share;
    return share;
}

struct ObserverSlot {
    std::mutex mutex;
    ProgressThreadObserver observer;
};

ObserverSlot& Observer() {
    static ObserverSlot slot;
    return slot;
}

// A time as it is shown: rounded to the tenth of a second exactly as "%0.1f" shows it, then split
// into whole minutes and the seconds within the minute, so that a time just under a whole
// minute reads as the next minute and never as "60.0" seconds.
struct ShownTime {
    double total;
    int minutes;
    double seconds;
};

ShownTime ShowTime(double t) {
    const double rounded = std::strtod(platform::Format("%0.1f", t).c_str(), nullptr);
    return {rounded, static_cast<int>(rounded / 60.0),
            CUIThread::SecondsWithinMinute(rounded, 60.0)};
}

} // namespace

std::mutex& TimingStateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string PhaseTimeLine(int kind, double seconds) {
    const Phase* phase = FindPhase(kind);
    if (phase == nullptr)
        return {};
    const ShownTime shown = ShowTime(seconds);
    if (shown.total >= 60.0)
        return platform::Format(phase->minutesLine, shown.minutes, shown.seconds);
    return platform::Format(phase->secondsLine, shown.total);
}

std::string TotalTimeLine(double seconds) {
    const ShownTime shown = ShowTime(seconds);
    return platform::Format("Total time is %d minutes and %0.1f seconds.", shown.minutes,
                            shown.seconds);
}

CUIThread::CUIThread() {
    ListShare& share = SharedList();
    const std::lock_guard lock(share.mutex);
    m_pList = pActivityList;
    m_listWithdrawals = share.withdrawals;
}

CUIThread::~CUIThread() {
    for (CBitmap& bitmap : m_aBitmap)
        bitmap.DeleteObject();
}

BOOL CUIThread::InitInstance() {
    for (std::size_t i = 0; i < m_aBitmap.size(); ++i)
        m_aBitmap[i].LoadBitmap(kActivityBitmaps[i]);
    // This operation's timing starts from nothing; the globals show it from now on.
    m_timing = Timing{};
    PublishTiming();
    return TRUE;
}

double CUIThread::TotalTime() const {
    // verify + erase + program + upload + parse
    double total = 0.0;
    for (int kind :
         {OPERATION_VERIFY, OPERATION_ERASE, OPERATION_PROGRAM, OPERATION_UPLOAD, OPERATION_PARSE})
        total += m_timing.times[static_cast<std::size_t>(PhaseIndex(kind))];
    return total;
}

void CUIThread::PublishTiming() {
    const std::lock_guard lock(TimingStateMutex());
    for (std::size_t i = 0; i < kPhases.size(); ++i) {
        *kPhases[i].time = m_timing.times[i];
        *kPhases[i].timed = m_timing.timed[i] ? 1 : 0;
    }
    dTotalTime = TotalTime();
    nTimedPhases = m_timing.timedPhases;
    bOperationFinished = m_timing.finished ? 1 : 0;
}

const MessageMap* CUIThread::GetMessageMap() const {
    static const MessageMap map(
        CWinThread::GetMessageMap(),
        {msgmap::ThreadMessage(WM_START_OPERATION, &CUIThread::OnStartOperation),
         msgmap::ThreadMessage(WM_FINISH_OPERATION, &CUIThread::OnFinish),
         msgmap::ThreadMessage(WM_NEXT_OPERATION, &CUIThread::OnNextOperation)});
    return &map;
}

double CUIThread::SecondsWithinMinute(double t, double divisor) {
    while (t >= divisor)
        t -= divisor;
    return t;
}

void CUIThread::WaitTick(std::uint32_t milliseconds) {
    platform::Sleep(milliseconds);
}

void CUIThread::OnStartOperation(WPARAM kind, LPARAM) {
    m_pActivityDlg = new CActivityDlg(nullptr);
    m_pActivityDlg->m_ppOwnerPointer = &m_pActivityDlg;
    m_timing.finished = false;
    PublishTiming();
    if (static_cast<int>(kind) == OPERATION_PENDING)
        return;
    if (m_pActivityDlg != nullptr)
        m_pActivityDlg->ShowWindow(SW_SHOWNORMAL);
    TimePhase(static_cast<int>(kind));
}

void CUIThread::OnNextOperation(WPARAM kind, LPARAM) {
    if (m_timing.finished)
        return;
    if (m_pActivityDlg != nullptr)
        m_pActivityDlg->ShowWindow(SW_SHOWNORMAL);
    TimePhase(static_cast<int>(kind));
}

void CUIThread::OnFinish(WPARAM code, LPARAM) {
    Finish(static_cast<int>(code));
}

void CUIThread::TimePhase(int kind) {
    if (const int index = PhaseIndex(kind); index >= 0) {
        m_timing.timed[static_cast<std::size_t>(index)] = true;
        ++m_timing.timedPhases;
        PublishTiming();
    }
    const std::uint64_t t0 = platform::ProcessMilliseconds();
    int dots = 0;
    for (;;) {
        platform::MSG waiting;
        if (platform::PeekMessage(&waiting, platform::kNoWindow, WM_FINISH_OPERATION,
                                  WM_NEXT_OPERATION, platform::PM_NOREMOVE))
            return; // the message loop delivers it next
        const double elapsed = static_cast<double>(platform::ProcessMilliseconds() - t0) / 1000.0;
        if (!TimingPass(kind, elapsed, dots))
            return;
        WaitTick(kActivityTick);
        dots = (dots + 1) % 8;
    }
}

bool CUIThread::TimingPass(int kind, double elapsed, int dots) {
    SetText(&CActivityDlg::m_editTotalLabel, "Total time:");
    const Phase* phase = FindPhase(kind);
    SetText(&CActivityDlg::m_editActivity, std::string(phase ? phase->word : "") +
                                               std::string(static_cast<std::size_t>(dots), '.'));
    if (phase != nullptr) {
        m_timing.times[static_cast<std::size_t>(PhaseIndex(kind))] = elapsed;
        PublishTiming();
    }

    if (kind == OPERATION_ERASE && elapsed > kEraseTimeLimit) {
        bEraseTimeout = true;
        Finish(0);
        return false;
    }
    if (kind == OPERATION_PROGRAM && elapsed > kProgramTimeLimit) {
        bProgramTimeout = true;
        Finish(0);
        return false;
    }

    const ShownTime phaseTime = ShowTime(elapsed);
    SetText(&CActivityDlg::m_editSeconds, platform::Format("%0.1f sec", phaseTime.seconds));
    SetText(&CActivityDlg::m_editMinutes,
            phaseTime.total >= 60.0 ? platform::Format("%d min", phaseTime.minutes) : "");

    const ShownTime total = ShowTime(TotalTime());
    SetText(&CActivityDlg::m_editTotalSeconds, platform::Format("%0.1f sec", total.seconds));
    if (total.total >= 60.0)
        SetText(&CActivityDlg::m_editTotalMinutes, platform::Format("%d min", total.minutes));
    return true;
}

void CUIThread::Finish(int code) {
    // This thread's own timing: a thread started for the next operation meanwhile does not
    // change what this one logs.
    if (code == FINISH_SUCCESS && !m_timing.finished)
        WriteTimeLines();
    if (m_timing.finished)
        return;
    delete m_pActivityDlg;
    m_pActivityDlg = nullptr;
    m_timing.finished = true;
    PublishTiming();
    platform::PostQuitMessage(0);
}

void CUIThread::WriteTimeLines() const {
    // The main window withdraws its list when it goes; it cannot go while lines are written.
    ListShare& share = SharedList();
    const std::lock_guard lock(share.mutex);
    if (m_pList == nullptr || share.withdrawals != m_listWithdrawals)
        return;
    for (std::size_t i = 0; i < kPhases.size(); ++i)
        if (m_timing.timed[i])
            m_pList->AddString(PhaseTimeLine(kPhases[i].kind, m_timing.times[i]));
    if (m_timing.timedPhases > 1 && !bEraseTimeout && !bProgramTimeout)
        m_pList->AddString(TotalTimeLine(TotalTime()));
    ScrollActivityList(*m_pList);
}

void CUIThread::SetText(CEdit CActivityDlg::*field, std::string_view text) {
    if (m_pActivityDlg != nullptr)
        CActivityDlg::SetEditText(m_pActivityDlg->*field, text);
}

platform::ThreadId StartProgressThread() {
    auto* thread = new CUIThread;
    if (!thread->CreateThread()) {
        delete thread;
        return 0;
    }
    // Nothing has been posted yet, so the thread waits in its loop and its object still exists.
    const platform::ThreadId id = thread->m_nThreadID;
    const platform::ThreadHandle handle = thread->m_hThread;
    ObserverSlot& slot = Observer();
    const std::lock_guard lock(slot.mutex);
    if (slot.observer)
        slot.observer(handle, id);
    return id;
}

void WithdrawActivityList() {
    ListShare& share = SharedList();
    const std::lock_guard lock(share.mutex);
    pActivityList = nullptr;
    ++share.withdrawals;
}

void SetProgressThreadObserver(ProgressThreadObserver observer) {
    ObserverSlot& slot = Observer();
    const std::lock_guard lock(slot.mutex);
    slot.observer = std::move(observer);
}

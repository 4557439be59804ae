// The hub through which the core talks to whatever front end is connected. The core never calls the
// interface: it emits these signals from its own threads, and the handlers run on the emitting thread.
#pragma once

#include "util/uint256.h"

#include <boost/optional.hpp>
#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <string>

// What a signal reports about the object it names.
enum ChangeType {
    CT_NEW = 0,
    CT_UPDATED = 1,
    CT_DELETED = 2,
};

// Style bits of CCoreUiSignals::ShowMessageBox.
inline constexpr int MSGBOX_OK = 0x4;        // every caller sets it
inline constexpr int MSGBOX_WARNING = 0x100; // a warning rather than an error
inline constexpr int MSGBOX_MODAL = 0x40000; // the handler returns only when the user closed the box
inline constexpr int MSGBOX_STARTUP_ERROR = MSGBOX_MODAL | MSGBOX_OK;                    // 0x40004
inline constexpr int MSGBOX_STARTUP_WARNING = MSGBOX_MODAL | MSGBOX_WARNING | MSGBOX_OK; // 0x40104
inline constexpr int MSGBOX_CLOCK_WARNING = MSGBOX_WARNING | MSGBOX_OK;                  // 0x104

class CCoreUiSignals {
public:
    // Message, caption, style.
    boost::signals2::signal<void(const std::string& strMessage, const std::string& strCaption, int nStyle)>
        ShowMessageBox;
    // Fee required (base units), caption; the answer is the last handler's. Emitting it with no handler
    // connected throws boost::signals2::no_slots_error: every front end connects one before the node starts.
    boost::signals2::signal<bool(int64_t nFeeRequired, const std::string& strCaption),
                            boost::signals2::last_value<bool>>
        ConfirmFee;
    boost::signals2::signal<void(const std::string& strUri)> HandlePaymentUri;
    boost::signals2::signal<void(const std::string& strMessage)> ShowInitMessage;
    boost::signals2::signal<void()> RequestQuit;
    // The last handler's translation; none when no handler is connected.
    boost::signals2::signal<std::string(const char* psz)> TranslateCoreText;
    boost::signals2::signal<void(int nConnections)> NotifyConnectionCount;
    boost::signals2::signal<void(const uint256& hashAlert, ChangeType status)> NotifyAlertStatus;
};

extern CCoreUiSignals coreUiSignals;

// The front end's translation of a core text, or the text itself when no front end translates.
std::string TranslateText(const char* psz);

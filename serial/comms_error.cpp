// Result codes and platform errors in words. The platform layer tells apart what stands behind a
// port name; this file only words it.

#include "comms_error.h"

#include <string>

#include "comms.h"

using namespace commapi;

namespace {

// One row for each result code, joining the code to its static name and to the parts from which
// CommsErrorText builds a message.
struct ResultText {
    int result;
    const char* name;
    // What failed; "{port}" stands for the port's name, or "the port" when none is given.
    const char* what;
    // Appended after the full stop exactly as written, without passing through Replace, so it
    // brings its own punctuation and a "{port}" in it would be printed literally.
    const char* cure;  // may be empty
};

// The texts in what carry no final stop, because CommsErrorText may still add ": " and the system
// error before closing the sentence. Row order does not matter to the lookup, but a code without a
// row is reported as unknown and has no name.
constexpr ResultText kResults[] = {
    {CERR_NONE, "CERR_NONE", "No error: the operation on {port} succeeded", ""},
    {CERR_OPEN, "CERR_OPEN", "Could not open {port}", ""},
    {CERR_GET_STATE, "CERR_GET_STATE", "Reading {port}'s line settings failed", ""},
    {CERR_SET_STATE, "CERR_SET_STATE", "Setting {port}'s queue sizes or line settings failed",
     "The device may not take these settings; try a standard baud rate."},
    {CERR_TIMEOUTS, "CERR_TIMEOUTS", "Setting or reading {port}'s time-outs failed",
     "Open the port before setting its time-outs."},
    {CERR_WRITE, "CERR_WRITE", "Writing to {port} failed", ""},
    {CERR_WRITE_NONE, "CERR_WRITE_NONE",
     "Nothing was written to {port} before the write time-out ran out",
     "Is the far end taking data (flow control, a cable)?"},
    {CERR_WRITE_PARTIAL, "CERR_WRITE_PARTIAL",
     "Only part of the data was written to {port} before the write time-out ran out",
     "Is the far end taking data (flow control, a cable)?"},
    {CERR_PURGE, "CERR_PURGE", "Purging {port}'s driver queue failed", ""},
    {CERR_READ, "CERR_READ", "Reading from {port} failed", ""},
    {CERR_READ_NONE, "CERR_READ_NONE",
     "Nothing arrived from {port} before the read time-out ran out", ""},
    {CERR_READ_PARTIAL, "CERR_READ_PARTIAL",
     "Only part of the bytes asked for arrived from {port} before the read time-out ran out", ""},
    {CERR_SET_RTS, "CERR_SET_RTS", "Raising RTS on {port} failed", ""},
    {CERR_CLEAR_RTS, "CERR_CLEAR_RTS", "Lowering RTS on {port} failed", ""},
    {CERR_SET_DTR, "CERR_SET_DTR", "Raising DTR on {port} failed", ""},
    {CERR_CLEAR_DTR, "CERR_CLEAR_DTR", "Lowering DTR on {port} failed", ""},
    {CERR_MODEM_STATUS, "CERR_MODEM_STATUS", "Reading {port}'s modem status lines failed", ""},
    {CERR_CLEAR_ERROR, "CERR_CLEAR_ERROR", "Reading and clearing {port}'s line errors failed", ""},
    {CERR_ALREADY_OPEN, "CERR_ALREADY_OPEN", "{port} is already open",
     "Close it (Deinstall) before opening it again or changing its mode."},
    {CERR_READ_EVENT, "CERR_READ_EVENT", "Creating the read event for {port}'s reader failed", ""},
    {CERR_WRITE_EVENT, "CERR_WRITE_EVENT", "Creating the write event for {port}'s reader failed",
     ""},
    {CERR_NOT_OPEN, "CERR_NOT_OPEN", "{port} is not open, or opening it on demand failed",
     "Open the port first; if it was opening on demand, open it to learn why it fails."},
    {CERR_OPEN_PURGE, "CERR_OPEN_PURGE",
     "Purging {port}'s driver queues while opening it asynchronously failed", ""},
    {CERR_THREAD, "CERR_THREAD", "Starting the reader thread for {port} failed", ""},
    {CERR_NO_DATA, "CERR_NO_DATA",
     "There is nothing to peek at from {port}, or it is not in asynchronous mode", ""},
    {CERR_BAD_PARITY, "CERR_BAD_PARITY", "The mode string names no known parity",
     "Use parity=N, E, O, M or S."},
    {CERR_BAD_STOP_BITS, "CERR_BAD_STOP_BITS", "The mode string's stop bits are not 1, 1.5 or 2",
     "Use stop=1, stop=1.5 or stop=2."},
    {CERR_NO_BUFFER, "CERR_NO_BUFFER",
     "No buffer: the receive ring could not be allocated, or a destination buffer is null or "
     "has no size",
     ""},
    {CERR_BUFFER_SIZE, "CERR_BUFFER_SIZE",
     "Bad buffer size: a receive ring of 0 bytes, or a destination buffer too small for the text",
     ""},
    {CERR_SET_BREAK, "CERR_SET_BREAK", "Putting {port}'s line into the break state failed", ""},
    {CERR_CLEAR_BREAK, "CERR_CLEAR_BREAK", "Taking {port}'s line out of the break state failed",
     "The line may still be in the break state; try ClearBreak again or close the port."},
    {CERR_FLOW_CONTROL, "CERR_FLOW_CONTROL",
     "The flow control mode is unknown, or {port}'s driver refused it",
     "Use COMMS_FLOW_NONE, COMMS_FLOW_RTS_CTS or COMMS_FLOW_XON_XOFF."},
};

// Scans the table from the top, so the first row with a matching code wins. The pointer refers to
// static storage and stays valid for the life of the program; nullptr means the number has no row,
// and both callers test for it.
const ResultText* FindResult(int result) {
    for (const ResultText& entry : kResults) {
        if (entry.result == result) {
            return &entry;
        }
    }
    return nullptr;
}

// The platform's errors that serial calls set, in words; nullptr for others.
const char* SystemErrorWords(unsigned long error) {
    // These phrases start in lower case and have no stop because SystemErrorText places them in
    // the middle of a sentence, followed by the number in brackets.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return "the device was not found";
        case ERROR_PATH_NOT_FOUND:
            return "the path to the device was not found";
        case ERROR_ACCESS_DENIED:
            return "access was denied";
        case ERROR_INVALID_HANDLE:
            return "the port's handle is not valid";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "there was not enough memory";
        case ERROR_BAD_COMMAND:
            return "the device did not take the request; it may have been unplugged";
        case ERROR_GEN_FAILURE:
            return "the device is not working";
        case ERROR_SHARING_VIOLATION:
            return "another program is using the port";
        case ERROR_NOT_SUPPORTED:
            return "the device does not support the request";
        case ERROR_INVALID_PARAMETER:
            return "the device refused a setting";
        case ERROR_INSUFFICIENT_BUFFER:
            return "a buffer was too small";
        case ERROR_OPERATION_ABORTED:
            return "the operation was cancelled";
        case ERROR_IO_INCOMPLETE:
        case ERROR_IO_PENDING:
            return "the operation had not finished";
        case 121:  // ERROR_SEM_TIMEOUT
        case ERROR_COUNTER_TIMEOUT:
            return "the device did not answer in time";
        case 1117:  // ERROR_IO_DEVICE
            return "the device reported an input/output error";
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
            return "the device is not connected";
        // With no words for the error, SystemErrorText falls back to the bare number, so the code
        // still reaches the reader.
        default:
            return nullptr;
    }
}

// "access was denied (system error 5)", or "system error 1234".
std::string SystemErrorText(unsigned long error) {
    const std::string number = "system error " + std::to_string(error);
    const char* words = SystemErrorWords(error);
    return words ? std::string(words) + " (" + number + ")" : number;
}

// Puts the port's name in place of each "{port}" mark; a text without the mark comes back
// unchanged.
std::string Replace(std::string text, const std::string& port) {
    const std::string mark = "{port}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), port);
        // The search resumes behind the inserted name, so a name that itself contains "{port}" is
        // not expanded again, which would never end. In "Could not open {port}" the mark is at 15,
        // and after inserting "COM5" the search goes on from 19.
        at += port.size();
    }
    return text;
}

// Raises a leading ASCII letter only; an empty text or one that starts with anything else is
// returned as it came.
std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// "COM5 (/dev/ttyUSB0)", or the name alone when the device is not known.
std::string NamedPort(const std::string& name, const COMMPORTREASON& reason) {
    return reason.device[0] ? name + " (" + reason.device + ")" : name;
}

// Gives the cure for COMM_PORT_DIR_UNSEARCHABLE. It branches on the same notADirectory flag as the
// sentence in OpenReasonText, so the two must change together or the advice would not fit the
// stated cause.
std::string DirectoryCure(const COMMPORTREASON& reason) {
    if (reason.notADirectory) {
        return "Remove what stands in its place, or set COMMS_PORTS_DIR to a directory.";
    }
    return "Give yourself access to it (chmod u+rx " + std::string(reason.directory) +
           "), or set COMMS_PORTS_DIR to another directory.";
}

// Supplies the noun phrase for "that is ..., so not a serial port", hence the article and the
// missing stop.
const char* NotAPortWords(DWORD reason) {
    switch (reason) {
        case COMM_PORT_FOLDER:
            return "a folder";
        case COMM_PORT_REGULAR_FILE:
            return "a regular file";
        case COMM_PORT_SPECIAL_FILE:
            return "a pipe or a socket";
        case COMM_PORT_NOT_TTY:
            return "a device that is not a terminal (tty)";
        // Of the reasons OpenReasonText sends here, only COMM_PORT_NO_HARDWARE has no case of its
        // own. Another reason added to that group needs its own words here, or it would be
        // described as a terminal.
        default:
            return "a terminal with no serial hardware behind it";
    }
}

// A sentence or two saying what stands in the way of opening the port, and the cure; empty when
// the look says nothing that systemError does not.
std::string OpenReasonText(const std::string& name, const COMMPORTREASON& reason) {
    // This form adds the device in brackets when it is known. Cases that have no device to show,
    // or that mention it separately as a link's target, use the bare name instead.
    const std::string port = NamedPort(name, reason);
    const std::string device = reason.device;
    const std::string dir = reason.directory;
    switch (reason.reason) {
        case COMM_PORT_BAD_NAME:
            return "Could not open \"" + name +
                   "\": port names run from COM1 to COM255. Choose one of those.";
        // The hint about linking a device is given only when a port directory is known; without
        // one the sentence simply ends after "exists".
        case COMM_PORT_UNMAPPED:
            return "Could not open " + name + ": " + name +
                   " is not mapped to any device on this computer. Choose a port that exists" +
                   (dir.empty() ? std::string(".")
                                : ", or link a device into the port directory as " + dir + "/" +
                                      name + ".");
        case COMM_PORT_DIR_UNSEARCHABLE:
            return "Could not open " + name + ": the port directory " + dir +
                   (reason.notADirectory ? " is not a directory" : " cannot be searched") +
                   ", so no port name is looked up. " + DirectoryCure(reason);
        case COMM_PORT_DANGLING_LINK:
            return "Could not open " + name + ": its entry " + reason.entry +
                   " is a symbolic link to " + device +
                   ", which does not exist. Plug the device in, or point the link at a device "
                   "that is there.";
        case COMM_PORT_MISSING:
            return "Could not open " + port +
                   ": the device does not exist. Is its adapter or cable plugged in?";
        case COMM_PORT_FOLDER:
        case COMM_PORT_REGULAR_FILE:
        case COMM_PORT_SPECIAL_FILE:
        case COMM_PORT_NOT_TTY:
        case COMM_PORT_NO_HARDWARE: {
            // When the port name came through an entry, the entry can be pointed elsewhere, so the
            // cure names it. Without one there is nothing to repoint and the user is sent to
            // another port.
            const std::string cure =
                reason.entry[0] ? "Point " + std::string(reason.entry) + " at the serial device."
                                : "Choose another port.";
            return "Could not open " + port + ": that is " + NotAPortWords(reason.reason) +
                   ", so not a serial port. " + cure;
        }
        case COMM_PORT_ACCESS_DENIED: {
            std::string text = "Could not open " + port + ": you are not allowed to open it.";
            const std::string group = reason.group;
            // An empty group means that no group is known to grant access, so neither of the group
            // cures below can be offered.
            if (group.empty()) {
                return text + " Ask the administrator of this computer for access to it.";
            }
            // Tested before the general group advice: the account is already a member, and running
            // usermod again would change nothing. A process takes its groups from its session, so
            // only a new login or newgrp brings the membership into effect.
            if (reason.groupPending) {
                return text + " You are in the group \"" + group +
                       "\" that grants access, but this session began before you joined it: "
                       "log out and in again (or run newgrp " +
                       group + ").";
            }
            // The -a in the command matters: usermod -G without it replaces the user's
            // supplementary groups instead of adding one.
            return text + " Access is granted to the group \"" + group +
                   "\": add your account to it (sudo usermod -aG " + group +
                   " $USER), then log out and in again.";
        }
        case COMM_PORT_HELD: {
            // Comes before the wording for other programs, since telling users to close another
            // program would mislead them when the handle belongs to this very process.
            if (reason.holderIsSelf) {
                return "Could not open " + port +
                       ": this program holds it already, through another port object"
                       " (process " +
                       std::to_string(reason.holderId) + "). Close that one first.";
            }
            std::string who = "another program";
            // The wording depends on how much is known about the holder. A name gives "another
            // program, foo (process 812), is using it", where the trailing comma closes the
            // insertion; a process number alone gives "another program (process 812) is using it";
            // with neither, "another program" stands by itself.
            if (reason.holder[0]) {
                who += ", " + std::string(reason.holder) + " (process " +
                       std::to_string(reason.holderId) + "),";
            } else if (reason.holderId != 0) {
                who += " (process " + std::to_string(reason.holderId) + ")";
            }
            return "Could not open " + port + ": " + who +
                   " is using it. Close that program, or choose another port.";
        }
        default:
            return {};
    }
}

// Explains a failed open by looking at the port now and weighing that against the error the open
// reported. The name must not be empty, which CommsErrorText checks before calling. A look that
// agrees gives the detailed text; otherwise the message is built from the system error alone.
std::string OpenFailureText(const std::string& name, unsigned long systemError) {
    COMMPORTREASON reason{};
    // The return value is not used, so the struct is zeroed first and its fields hold defined
    // values even if the call fills in nothing.
    QueryCommPortReasonA(name.c_str(), &reason);
    // A look that disagrees with the open's error saw the port after it changed.
    const bool agrees = systemError == 0 || reason.error == systemError;
    // An unknown reason or a port that would open now explains no failure, so both go on to the
    // plainer text below. So does a contradiction: if the open failed with 5 but the look finds
    // error 2, the message speaks of denied access, not of a missing device.
    if (agrees && reason.reason != COMM_PORT_UNKNOWN && reason.reason != COMM_PORT_OPENS) {
        return OpenReasonText(name, reason);
    }
    std::string text = "Could not open " + NamedPort(name, reason);
    // With no error number there is no cause to name. If the look found the port free, the
    // obstacle has gone and trying again is the advice; otherwise the sentence just ends.
    if (systemError == 0) {
        return reason.reason == COMM_PORT_OPENS
                   ? text + ", though nothing stands in its way now. Try again."
                   : text + ".";
    }
    text += ": " + SystemErrorText(systemError) + ".";
    // Adds a cure only for the three errors that have a usual one; other errors end with the
    // system's words and number. Error 2, for example, gives "the device was not found (system
    // error 2)." followed by the question about the cable.
    if (systemError == ERROR_SHARING_VIOLATION) {
        text += " Close the program that holds it, or choose another port.";
    } else if (systemError == ERROR_ACCESS_DENIED) {
        text += " Another program probably has the port open; close it, or choose another port.";
    } else if (systemError == ERROR_FILE_NOT_FOUND) {
        text += " Is its adapter or cable plugged in?";
    }
    return text;
}

}  // namespace

// Uses the same lookup as CommsErrorText, so both recognise exactly the same codes.
const char* CommsResultName(int result) {
    const ResultText* entry = FindResult(result);
    return entry ? entry->name : nullptr;
}

// Chooses between three texts: an unknown code, a failed open of a named port, which is looked
// into in detail, and the general sentence from the table. The branches only fill text and do not
// return, so that all of them reach the restoring of the last error at the end.
std::string CommsErrorText(int result, unsigned long systemError, const char* portName) {
    // Has to come first: the port query and other calls below may overwrite the thread's last
    // error, which the caller expects to find unchanged.
    const DWORD savedError = GetLastError();
    // A null pointer and an empty string both become an empty name, because a std::string cannot
    // be built from null.
    const std::string name = portName && *portName ? portName : "";
    std::string text;
    const ResultText* entry = FindResult(result);
    if (!entry) {
        text = "Unknown comms result code " + std::to_string(result) + ".";
        if (systemError != 0) {
            text += " The system reported " + SystemErrorText(systemError) + ".";
        }
    } else if (result == CERR_OPEN && !name.empty()) {
        // Needs a name to look up. CERR_OPEN without one takes the general branch and gives, with
        // error 2, "Could not open the port: the device was not found (system error 2)."
        text = OpenFailureText(name, systemError);
    } else {
        COMMPORTREASON reason{};
        if (!name.empty()) {
            // Here the look serves only to show the device next to the name; the reason it finds
            // is not reported, as the failure was not in opening.
            QueryCommPortReasonA(name.c_str(), &reason);
        }
        // The name goes in before the capital is set, because some sentences begin with the mark:
        // "{port} is already open" without a name becomes "the port is already open" and then "The
        // port is already open". A name given as "com5" at the start would likewise be shown as
        // "Com5".
        text =
            Capitalised(Replace(entry->what, name.empty() ? "the port" : NamedPort(name, reason)));
        // On success a last error may be left over from some earlier call, so it is not attached
        // to the "No error" sentence.
        if (systemError != 0 && result != CERR_NONE) {
            text += ": ";
            text += SystemErrorText(systemError);
        }
        text += '.';
        if (*entry->cure) {
            text += ' ';
            text += entry->cure;
        }
    }
    // Kept as the last step before the return, after the queries and the building of the text.
    SetLastError(savedError);
    return text;
}

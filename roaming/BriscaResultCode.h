#pragma once

// The roaming library's one table of result codes. Every library operation returns one of these
// as a plain int; 0 is success and the application treats anything else as failure.
namespace BriscaResultCode {

inline constexpr int Success = 0;

// WISPr response codes handed back as they came from the gateway.
inline constexpr int WISPrLoginSucceeded = 50;      // abort reply: the login had already succeeded
inline constexpr int WISPrLoginRejected = 100;      // login refused by the gateway
inline constexpr int WISPrAuthServerError = 102;    // login refused: authentication server error
inline constexpr int WISPrGatewayError = 255;       // login or abort: access gateway error

inline constexpr int GeneralFailure = 1000;          // file/folder operation, no WISPr client,
                                                     // unexpected logoff/abort answer, profile or
                                                     // log export, bad log level, no record matched
inline constexpr int PhoneBookNotFound = 1001;       // moduleInit: phone-book file missing
inline constexpr int ConfigDbNotFound = 1002;        // moduleInit: configuration file missing
inline constexpr int PhoneBookQueryFailed = 1003;    // phone-book query failed; also a
                                                     // configuration value that cannot be deciphered
inline constexpr int ConfigStoreFailed = 1004;       // configuration store unreadable, key missing,
                                                     // or a write failed
inline constexpr int ServerUnreachable = 1009;       // page fetch: server could not be reached
inline constexpr int UnknownOption = 1012;           // setOption: unknown identifier
inline constexpr int OptionOutOfRange = 1013;        // setOption: value out of range
inline constexpr int InvalidUrl = 1022;              // page fetch: address is not a usable URL
inline constexpr int NoLoginUrl = 1023;              // no WISPr login address found
inline constexpr int NoLogoffUrl = 1024;             // no logoff address in the saved login
inline constexpr int InvalidWISPrReply = 1025;       // reply is no usable WISPr message
inline constexpr int NoAbortUrl = 1027;              // gateway offers no abort address
inline constexpr int InvalidParameters = 1028;       // a required argument is nil or empty
inline constexpr int NoHotspotSelected = 1029;       // selectHotspotInfo found nothing
inline constexpr int NoSavedSession = 1032;          // saved login missing or unreadable
inline constexpr int NotInitialized = 1033;          // the library is not initialised
inline constexpr int InternetReachable = 1040;       // internet already open: no login needed
inline constexpr int UpdateRunning = 1101;           // an update is already running
inline constexpr int PhoneBookNotWritable = 1102;    // the phone-book path is not writable
inline constexpr int NoNewVersion = 1103;            // no newer version on the server
inline constexpr int LocalVersionUnreadable = 1104;  // the local module version could not be read
inline constexpr int VersionCheckFailed = 1105;      // the remote version check failed
inline constexpr int DownloadFailed = 1106;          // a module download failed
inline constexpr int ApplyFailed = 1107;             // a downloaded module could not be applied
inline constexpr int RequestTimedOut = 8000;         // page fetch: the request timed out

}  // namespace BriscaResultCode

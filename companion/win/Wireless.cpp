// KVWireless.dll without pairing.
//
// Every operation the driver calls is exported with its arguments, so that
// the driver links and runs against it. The library keeps copies of the
// blocks it is given and does nothing else: it sends nothing to the
// receiver (the WriteAndWaitCallback is never called), never asks for the
// command interface's reports (IsWirelessSetting is 0), and WirelessSetup
// only tells the user that pairing is not available.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "companion/KVWireless.h"
#include "platform/win/WideText.h"
#include "lang/LanguageTable.h"

namespace {

using qx::device::WirelessDeviceInfo;
using qx::platform::win::AsU16;
using qx::platform::win::Wide;

constexpr std::size_t kIdentifierBytes = 12;

std::mutex g_blockMutex;
WirelessDeviceInfo g_receiver;
WirelessDeviceInfo g_transmitter;
int g_znFamily = 0;

void Keep(WirelessDeviceInfo& copy, const WirelessDeviceInfo* block) {
    if (!block) return;
    std::lock_guard lock(g_blockMutex);
    std::memcpy(&copy, block, sizeof copy);
}

std::wstring Text(const wchar_t* languageFile, const wchar_t* key, const wchar_t* defaultText) {
    if (!languageFile || !*languageFile) return defaultText;
    return Wide(qx::lang::GetLanguageStringFrom(AsU16(languageFile), AsU16(key), AsU16(defaultText), u"WirelessDlg"));
}

}  // namespace

extern "C" {

KVWIRELESS_API void QueryReceiverVersion(WriteAndWaitCallback /*writeAndWait*/, int znFamily) {
    std::lock_guard lock(g_blockMutex);
    g_znFamily = znFamily;
}

KVWIRELESS_API void QueryReceiverID(WriteAndWaitCallback /*writeAndWait*/) {}

KVWIRELESS_API void QueryReceiverName(WriteAndWaitCallback /*writeAndWait*/) {}

KVWIRELESS_API void QueryReceiverLockInfo(WriteAndWaitCallback /*writeAndWait*/) {}

KVWIRELESS_API void QueryTransmitterName(WriteAndWaitCallback /*writeAndWait*/, WirelessDeviceInfo* transmitter) {
    Keep(g_transmitter, transmitter);
}

KVWIRELESS_API int CompareID(const unsigned char* identifier, const WirelessDeviceInfo* transmitter) {
    if (!identifier || !transmitter) return 0;
    const std::uint8_t* known = transmitter->Identity;
    if (std::all_of(known, known + kIdentifierBytes, [](std::uint8_t byte) { return byte == 0; })) return 0;
    return std::memcmp(identifier, known, kIdentifierBytes) == 0 ? 1 : 0;
}

KVWIRELESS_API void LockTransmitter(WriteAndWaitCallback /*writeAndWait*/, WirelessDeviceInfo* receiver,
                                    const unsigned char* /*identifier*/) {
    Keep(g_receiver, receiver);
}

KVWIRELESS_API void SetDeviceInfo(WirelessDeviceInfo* receiver, WirelessDeviceInfo* transmitter) {
    Keep(g_receiver, receiver);
    Keep(g_transmitter, transmitter);
}

KVWIRELESS_API int IsWirelessSetting(void) {
    return 0;
}

KVWIRELESS_API void RawData(unsigned char* /*report*/, int /*length*/) {}

KVWIRELESS_API void WirelessSetup(const wchar_t* languageFile, WriteAndWaitCallback /*writeAndWait*/, HWND owner) {
    const std::wstring title = Text(languageFile, L"Title", L"Wireless Settings");
    const std::wstring text = Text(languageFile, L"NotAvailable",
                                   L"Pairing the pen with the wireless receiver is not available yet.");
    MessageBoxW(IsWindow(owner) ? owner : nullptr, text.c_str(), title.c_str(),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // extern "C"

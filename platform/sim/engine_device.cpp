// Binds the simulated engine firmware to the board: its board.ini keys, its
// state in state.ini, its events, and the host-interface protocol it
// installs in the firmware's protocol database.
#include <stdlib.h>

#include <memory>
#include <sstream>

#include "platform/sim/board.h"
#include "platform/sim/engine_fw.h"

namespace sim::engine {
namespace {

// Owns the firmware from PowerOn to PowerOff. The protocol functions reach it only through the raw
// pointer given to SetActiveFirmware, so that pointer must be cleared before this one is reset.
std::unique_ptr<Firmware> gFirmware;

// Strips spaces and tabs only; any other whitespace stays. Text made of nothing but blanks gives
// an empty string through the npos test.
std::string Trim(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Blank pieces are dropped, so "a, ,b," gives a and b, and an empty value gives no items. The
// checks and ReadSettings both split lists here, so what was checked is exactly what is read.
std::vector<std::string> Items(const std::string &text) {
  std::vector<std::string> items;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// "name=value" or "name:value"; value is empty when the item has none.
std::pair<std::string, std::string> Split(const std::string &item, char separator) {
  // Only the first separator splits: "a=b=c" gives the name a and the value "b=c".
  size_t at = item.find(separator);
  if (at == std::string::npos) return {Trim(item), ""};
  return {Trim(item.substr(0, at)), Trim(item.substr(at + 1))};
}

// The comparison is made on 64 bits before anything is narrowed, so 256 fails a limit of 0xFF
// instead of wrapping to 0.
bool IsNumber(const std::string &text, uint64_t limit) {
  uint64_t value = 0;
  return ParseNumber(text, &value) && value <= limit;
}

// Ignores ParseNumber's verdict and keeps the low 32 bits, so the text must already have passed
// the key's check.
uint32_t ToNumber(const std::string &text) {
  uint64_t value = 0;
  ParseNumber(text, &value);
  return (uint32_t)value;
}

// Checks of the list keys, run when board.ini is read.
const char *CheckClients(const std::string &value) {
  // Like the other checks, this returns the complaint as text, or nullptr when the value is fine.
  // An empty list passes, which the empty defaults of the fault keys need.
  for (const std::string &item : Items(value))
    if (ClientByName(item) < 0) return "unknown client (management, fixed, token, hdcp, remote, update)";
  return nullptr;
}

const char *CheckRequests(const std::string &value) {
  for (const std::string &item : Items(value))
    if (!RequestNames().count(item)) return "unknown request name";
  return nullptr;
}

const char *CheckResults(const std::string &value) {
  for (const std::string &item : Items(value)) {
    auto [name, number] = Split(item, '=');
    if (!RequestNames().count(name)) return "unknown request name";
    // The 32-bit limit matches what ToNumber keeps. An item such as connect=256 passes here and is
    // caught by the narrower test below.
    if (!IsNumber(number, 0xFFFFFFFF)) return "expects request=number items";
    // A byte's field would carry only the value's low bits.
    if (!IsNumber(number, ResultMaximum(name))) return "is wider than the request's result field (a byte)";
  }
  return nullptr;
}

const char *CheckShortReplies(const std::string &value) {
  for (const std::string &item : Items(value)) {
    auto [name, bytes] = Split(item, ':');
    if (!RequestNames().count(name)) return "unknown request name";
    // A name without a byte count is valid; ReadSettings then fills in 4.
    if (!bytes.empty() && !IsNumber(bytes, 0xFFFFFFFF)) return "expects request or request:bytes items";
  }
  return nullptr;
}

const char *CheckFlowControl(const std::string &value) {
  // These two words must stay the same as those ReadSettings compares with, because it skips any
  // other item without a message.
  for (const std::string &item : Items(value))
    if (item != "connect" && item != "reply") return "expects connect or reply";
  return nullptr;
}

const char *CheckPrepareFlags(const std::string &value) {
  std::vector<std::string> items = Items(value);
  // Unlike the fault lists, this one may not be empty: the last state is the one that repeats, so
  // there has to be one. A value of just "," also counts as empty.
  if (items.empty()) return "needs at least one state";
  for (const std::string &item : items)
    if (!IsNumber(item, 0xFF)) return "expects numbers from 0 to 255";
  return nullptr;
}

// ReadSettings cuts the text into twelve pairs without looking at its length. A much shorter text
// would make substr throw, and strtoul would quietly turn other characters into wrong bytes.
const char *CheckPartId(const std::string &value) {
  if (value.size() != 24 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return "needs 24 hex digits";
  return nullptr;
}

// Indexed by client number, so the order must follow the Client enum. A client added to the enum
// without a key here would leave a null pointer at the end.
constexpr const char *kMaxMessageKeys[kClientCount] = {
    "engine.max_message.management", "engine.max_message.fixed",  "engine.max_message.token",
    "engine.max_message.hdcp",       "engine.max_message.remote", "engine.max_message.update"};

void Declare() {
  // What the clients keep between runs.
  DeclareState("engine.reset_promoted", StateFlag());
  // This name and engine.hdcp_provisioned are declared both as state and as board keys: the key
  // gives a fresh board's value, the state entry what was kept since.
  DeclareState("engine.part_id", StateBytes(12, 12));
  DeclareState("engine.token", StateBytes(1, kMaxTokenBytes));
  DeclareState("engine.hdcp_provisioned", StateFlag());
  DeclareState("engine.hdcp_data", StateBytes(kHdcpProvisionBytes, kHdcpProvisionBytes));
  DeclareKey("engine.host_interface", KeyType::Flag, "1",
             "1: the firmware installs the engine's host-interface protocol; 0: it is absent");
  DeclareKey("engine.boot_medium", KeyType::Number, "2", "boot medium the fixed client reports (2 = SPI flash)");
  LimitKey("engine.boot_medium", 0, 0xFF);
  DeclareKey("engine.prepare_flags", KeyType::Text, "2",
             "image-preparation states answered in turn, e.g. 1,1,2 (0 not started, 1 in progress, 2 done); "
             "the last one repeats");
  CheckKey("engine.prepare_flags", CheckPrepareFlags);
  DeclareKey("engine.prepare_result", KeyType::Number, "0", "result byte of every image-preparation reply");
  LimitKey("engine.prepare_result", 0, 0xFF);
  DeclareKey("engine.data_clear_result", KeyType::Number, "0", "result byte of the data-clear reply");
  LimitKey("engine.data_clear_result", 0, 0xFF);
  DeclareKey("engine.part_id", KeyType::Text, "1A2B3C4D5E6F708192A3B4C5",
             "part id of a fresh board, 24 hex digits (kept in state.ini from the first read on)");
  CheckKey("engine.part_id", CheckPartId);
  DeclareKey("engine.part_id_flags", KeyType::Number, "2", "flags word of the part id reply (bit 0: pre-production)");
  LimitKey("engine.part_id_flags", 0, 0xFFFFFFFF);
  DeclareKey("engine.nonce", KeyType::Number, "0x5EED1234", "nonce of the part id reply");
  LimitKey("engine.nonce", 0, 0xFFFFFFFF);
  DeclareKey("engine.timebase", KeyType::Number, "0x00C0FFEE", "time base of the part id reply");
  LimitKey("engine.timebase", 0, 0xFFFFFFFF);
  DeclareKey("engine.hdcp_provisioned", KeyType::Flag, "0",
             "HDCP receiver provisioned on a fresh board (state.ini keeps it from then on)");
  // The maximum lengths take their defaults from Settings itself, for example 512 for fixed and
  // 9216 for token. The other defaults are written out here and again in engine_fw.h, so change
  // both together.
  Settings defaults;
  for (int c = 0; c < kClientCount; ++c) {
    DeclareKey(kMaxMessageKeys[c], KeyType::Number, std::to_string(defaults.maxMessage[c]).c_str(),
               "maximum message length the client reports in its properties");
    LimitKey(kMaxMessageKeys[c], 0, 0xFFFFFFFF);
  }
  DeclareKey("fault.engine.absent", KeyType::Text, "", "clients missing from the host bus, e.g. fixed,token");
  CheckKey("fault.engine.absent", CheckClients);
  DeclareKey("fault.engine.no_answer", KeyType::Text, "", "requests that get no reply, e.g. boot_medium,connect");
  CheckKey("fault.engine.no_answer", CheckRequests);
  DeclareKey("fault.engine.result", KeyType::Text, "",
             "result or status of replies, as request=value items, e.g. boot_medium=3,hdcp_provision=0x6006");
  CheckKey("fault.engine.result", CheckResults);
  DeclareKey("fault.engine.short_reply", KeyType::Text, "",
             "replies cut short, as request or request:bytes items (4 bytes by default)");
  CheckKey("fault.engine.short_reply", CheckShortReplies);
  DeclareKey("fault.engine.oversize_reply", KeyType::Text, "",
             "replies longer than the client's maximum message length");
  CheckKey("fault.engine.oversize_reply", CheckRequests);
  DeclareKey("fault.engine.no_response_bit", KeyType::Text, "", "replies without their response bit");
  CheckKey("fault.engine.no_response_bit", CheckRequests);
  DeclareKey("fault.engine.missing_flow_control", KeyType::Text, "",
             "credits the engine does not send: connect (after a connect), reply (after a reply)");
  CheckKey("fault.engine.missing_flow_control", CheckFlowControl);
  DeclareKey("fault.engine.extra_flow_control", KeyType::Flag, "0", "one more credit before every client reply");
  DeclareKey("fault.engine.wrong_address", KeyType::Text, "",
             "clients whose properties reply echoes another address");
  CheckKey("fault.engine.wrong_address", CheckClients);
  DeclareKey("fault.engine.reply_delay_ms", KeyType::Number, "0", "client replies arrive this much later");
  // In nanoseconds on the virtual clock, with room for the time already run.
  LimitKey("fault.engine.reply_delay_ms", 0, 0xFFFFFFFFFFull);
}

// Nothing is validated again here. The casts rely on the limits set in Declare, and the lists on
// their checks; an unknown client name, for instance, would be stored as -1.
Settings ReadSettings() {
  Settings s;
  s.hostInterface = KeyFlag("engine.host_interface");
  s.bootMedium = (uint8_t)KeyNumber("engine.boot_medium");
  // Settings starts out with one state, 2. Without the clear, a configured 1,1,2 would be answered
  // as 2,1,1,2.
  s.prepareFlags.clear();
  for (const std::string &item : Items(KeyText("engine.prepare_flags"))) s.prepareFlags.push_back((uint8_t)ToNumber(item));
  s.prepareResult = (uint8_t)KeyNumber("engine.prepare_result");
  s.dataClearResult = (uint8_t)KeyNumber("engine.data_clear_result");
  std::string id = KeyText("engine.part_id");
  // With the default id, i = 0 takes "1A" and gives 0x1A, and i = 11 takes the characters at 22
  // and 23, "C5".
  for (int i = 0; i < 12; ++i) s.partId[i] = (uint8_t)strtoul(id.substr(i * 2, 2).c_str(), nullptr, 16);
  s.partIdFlags = (uint32_t)KeyNumber("engine.part_id_flags");
  s.nonce = (uint32_t)KeyNumber("engine.nonce");
  s.timeBase = (uint32_t)KeyNumber("engine.timebase");
  s.hdcpProvisioned = KeyFlag("engine.hdcp_provisioned");
  for (int c = 0; c < kClientCount; ++c) s.maxMessage[c] = (uint32_t)KeyNumber(kMaxMessageKeys[c]);

  Faults &f = s.faults;
  for (const std::string &item : Items(KeyText("fault.engine.absent"))) f.absent.insert(ClientByName(item));
  for (const std::string &item : Items(KeyText("fault.engine.wrong_address"))) f.wrongAddress.insert(ClientByName(item));
  for (const std::string &item : Items(KeyText("fault.engine.no_answer"))) f.noAnswer.insert(item);
  for (const std::string &item : Items(KeyText("fault.engine.oversize_reply"))) f.oversize.insert(item);
  for (const std::string &item : Items(KeyText("fault.engine.no_response_bit"))) f.noResponseBit.insert(item);
  for (const std::string &item : Items(KeyText("fault.engine.result"))) {
    auto [name, value] = Split(item, '=');
    // When a request is listed twice the last item wins: connect=1,connect=2 leaves 2. The short
    // replies below behave the same way.
    f.result[name] = ToNumber(value);
  }
  for (const std::string &item : Items(KeyText("fault.engine.short_reply"))) {
    auto [name, bytes] = Split(item, ':');
    // Only a missing count means 4. An explicit "connect:0" is kept as 0 and cuts the reply to
    // nothing.
    f.shortReply[name] = bytes.empty() ? 4 : ToNumber(bytes);
  }
  for (const std::string &item : Items(KeyText("fault.engine.missing_flow_control"))) {
    if (item == "connect") f.missingConnectFlowControl = true;
    if (item == "reply") f.missingReplyFlowControl = true;
  }
  f.extraFlowControl = KeyFlag("fault.engine.extra_flow_control");
  // The key's limit is about 1.1e12 ms, which makes about 1.1e18 ns, so the product fits in 64
  // bits.
  f.replyDelayNs = KeyNumber("fault.engine.reply_delay_ms") * 1000000ull;
  return s;
}

void PowerOn() {
  Settings settings = ReadSettings();
  Environment env;
  env.stateGet = [](const std::string &key, const std::string &fallback) { return StateGet(key, fallback); };
  env.stateSet = [](const std::string &key, const std::string &value) { StateSet(key, value); };
  env.stateErase = [](const std::string &key) { StateErase(key); };
  env.now = [] { return NowNanoseconds(); };
  env.advance = [](uint64_t ns) { AdvanceNanoseconds(ns); };
  // The line goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  env.log = [](const std::string &line) { LogEvent("%s", line.c_str()); };
  // A promoted reset is spent by the reset that started this run.
  if (StateGet("engine.reset_promoted", "0") == "1") {
    LogEvent("engine boot after a promoted global reset");
    StateErase("engine.reset_promoted");
  }
  gFirmware = std::make_unique<Firmware>(settings, std::move(env));
  // This has to come before InstallProtocol, since Protocol() returns null while no firmware is
  // active. With engine.host_interface at 0 the firmware still runs, but no protocol is installed
  // for it.
  SetActiveFirmware(gFirmware.get());
  if (settings.hostInterface) {
    EFI_HANDLE handle = nullptr;
    InstallProtocol(&handle, VoskProtocolGuid, Protocol());
  }
}

// Finish comes first because it reports on the live connections and queue. The active pointer is
// then cleared before the object goes, so a late protocol call gets EFI_NOT_READY instead of
// reaching a destroyed firmware. Without a PowerOn before it, this does nothing.
void PowerOff() {
  if (!gFirmware) return;
  gFirmware->Finish();
  SetActiveFirmware(nullptr);
  gFirmware.reset();
}

const Device kEngineDevice = {"engine", Declare, PowerOn, PowerOff};
// Must stay below kEngineDevice: objects in one source file are initialized in the order of their
// definition, and the registrar is handed that device.
DeviceRegistrar gRegistrar(kEngineDevice);

}  // namespace
}  // namespace sim::engine

// Binds the simulated engine firmware to the board: its board.ini keys, its
// state in state.ini, its events, and the host-interface protocol it
// installs in the firmware's protocol database.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <sstream>

#include "platform/sim/board.h"
#include "platform/sim/engine_fw.h"

namespace sim::engine {
namespace {

std::unique_ptr<Firmware> gFirmware;

[[noreturn]] void BadValue(const char *key, const std::string &why) {
  fprintf(stderr, "board.ini: %s: %s\n", key, why.c_str());
  exit(2);
}

std::string Trim(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Items(const char *key) {
  std::vector<std::string> items;
  std::stringstream stream(KeyText(key));
  std::string item;
  while (std::getline(stream, item, ',')) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

uint32_t Number(const char *key, const std::string &text, uint64_t limit) {
  uint64_t value = 0;
  if (!ParseNumber(text, &value) || value > limit) BadValue(key, "bad number '" + text + "'");
  return (uint32_t)value;
}

uint32_t NumberKey(const char *key, uint64_t limit) {
  uint64_t value = KeyNumber(key);
  if (value > limit) BadValue(key, "value above " + std::to_string(limit));
  return (uint32_t)value;
}

std::string RequestName(const char *key, const std::string &name) {
  if (!RequestNames().count(name)) BadValue(key, "unknown request '" + name + "'");
  return name;
}

int Client(const char *key, const std::string &name) {
  int client = ClientByName(name);
  if (client < 0) BadValue(key, "unknown client '" + name + "'");
  return client;
}

// "name=value" or "name:value" items.
std::pair<std::string, std::string> Split(const char *key, const std::string &item, char separator, bool needValue) {
  size_t at = item.find(separator);
  if (at == std::string::npos) {
    if (needValue) BadValue(key, "'" + item + "' needs a value");
    return {Trim(item), ""};
  }
  return {Trim(item.substr(0, at)), Trim(item.substr(at + 1))};
}

constexpr const char *kMaxMessageKeys[kClientCount] = {
    "engine.max_message.management", "engine.max_message.fixed",  "engine.max_message.token",
    "engine.max_message.hdcp",       "engine.max_message.remote", "engine.max_message.update"};

void Declare() {
  DeclareKey("engine.host_interface", KeyType::Flag, "1",
             "1: the firmware installs the engine's host-interface protocol; 0: it is absent");
  DeclareKey("engine.boot_medium", KeyType::Number, "2", "boot medium the fixed client reports (2 = SPI flash)");
  DeclareKey("engine.prepare_flags", KeyType::Text, "2",
             "image-preparation states answered in turn, e.g. 1,1,2 (0 not started, 1 in progress, 2 done); "
             "the last one repeats");
  DeclareKey("engine.prepare_result", KeyType::Number, "0", "result byte of every image-preparation reply");
  DeclareKey("engine.data_clear_result", KeyType::Number, "0", "result byte of the data-clear reply");
  DeclareKey("engine.part_id", KeyType::Text, "1A2B3C4D5E6F708192A3B4C5",
             "part id of a fresh board, 24 hex digits (kept in state.ini from the first read on)");
  DeclareKey("engine.part_id_flags", KeyType::Number, "2", "flags word of the part id reply (bit 0: pre-production)");
  DeclareKey("engine.nonce", KeyType::Number, "0x5EED1234", "nonce of the part id reply");
  DeclareKey("engine.timebase", KeyType::Number, "0x00C0FFEE", "time base of the part id reply");
  DeclareKey("engine.hdcp_provisioned", KeyType::Flag, "0",
             "HDCP receiver provisioned on a fresh board (state.ini keeps it from then on)");
  Settings defaults;
  for (int c = 0; c < kClientCount; ++c)
    DeclareKey(kMaxMessageKeys[c], KeyType::Number, std::to_string(defaults.maxMessage[c]).c_str(),
               "maximum message length the client reports in its properties");
  DeclareKey("fault.engine.absent", KeyType::Text, "", "clients missing from the host bus, e.g. fixed,token");
  DeclareKey("fault.engine.no_answer", KeyType::Text, "", "requests that get no reply, e.g. boot_medium,connect");
  DeclareKey("fault.engine.result", KeyType::Text, "",
             "result or status of replies, as request=value items, e.g. boot_medium=3,hdcp_provision=0x6006");
  DeclareKey("fault.engine.short_reply", KeyType::Text, "",
             "replies cut short, as request or request:bytes items (4 bytes by default)");
  DeclareKey("fault.engine.oversize_reply", KeyType::Text, "",
             "replies longer than the client's maximum message length");
  DeclareKey("fault.engine.no_response_bit", KeyType::Text, "", "replies without their response bit");
  DeclareKey("fault.engine.missing_flow_control", KeyType::Text, "",
             "credits the engine does not send: connect (after a connect), reply (after a reply)");
  DeclareKey("fault.engine.extra_flow_control", KeyType::Flag, "0", "one more credit before every client reply");
  DeclareKey("fault.engine.wrong_address", KeyType::Text, "",
             "clients whose properties reply echoes another address");
  DeclareKey("fault.engine.reply_delay_ms", KeyType::Number, "0", "client replies arrive this much later");
}

Settings ReadSettings() {
  Settings s;
  s.hostInterface = KeyFlag("engine.host_interface");
  s.bootMedium = (uint8_t)NumberKey("engine.boot_medium", 0xFF);
  s.prepareFlags.clear();
  for (const std::string &item : Items("engine.prepare_flags"))
    s.prepareFlags.push_back((uint8_t)Number("engine.prepare_flags", item, 0xFF));
  if (s.prepareFlags.empty()) BadValue("engine.prepare_flags", "needs at least one value");
  s.prepareResult = (uint8_t)NumberKey("engine.prepare_result", 0xFF);
  s.dataClearResult = (uint8_t)NumberKey("engine.data_clear_result", 0xFF);
  std::string id = KeyText("engine.part_id");
  if (id.size() != 24 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    BadValue("engine.part_id", "needs 24 hex digits");
  for (int i = 0; i < 12; ++i) s.partId[i] = (uint8_t)strtoul(id.substr(i * 2, 2).c_str(), nullptr, 16);
  s.partIdFlags = NumberKey("engine.part_id_flags", 0xFFFFFFFF);
  s.nonce = NumberKey("engine.nonce", 0xFFFFFFFF);
  s.timeBase = NumberKey("engine.timebase", 0xFFFFFFFF);
  s.hdcpProvisioned = KeyFlag("engine.hdcp_provisioned");
  for (int c = 0; c < kClientCount; ++c)
    s.maxMessage[c] = NumberKey(kMaxMessageKeys[c], 0xFFFFFFFF);

  Faults &f = s.faults;
  for (const std::string &item : Items("fault.engine.absent")) f.absent.insert(Client("fault.engine.absent", item));
  for (const std::string &item : Items("fault.engine.wrong_address"))
    f.wrongAddress.insert(Client("fault.engine.wrong_address", item));
  for (const std::string &item : Items("fault.engine.no_answer"))
    f.noAnswer.insert(RequestName("fault.engine.no_answer", item));
  for (const std::string &item : Items("fault.engine.oversize_reply"))
    f.oversize.insert(RequestName("fault.engine.oversize_reply", item));
  for (const std::string &item : Items("fault.engine.no_response_bit"))
    f.noResponseBit.insert(RequestName("fault.engine.no_response_bit", item));
  for (const std::string &item : Items("fault.engine.result")) {
    auto [name, value] = Split("fault.engine.result", item, '=', true);
    f.result[RequestName("fault.engine.result", name)] = Number("fault.engine.result", value, 0xFFFFFFFF);
  }
  for (const std::string &item : Items("fault.engine.short_reply")) {
    auto [name, value] = Split("fault.engine.short_reply", item, ':', false);
    f.shortReply[RequestName("fault.engine.short_reply", name)] =
        value.empty() ? 4 : Number("fault.engine.short_reply", value, 0xFFFFFFFF);
  }
  for (const std::string &item : Items("fault.engine.missing_flow_control")) {
    if (item == "connect") f.missingConnectFlowControl = true;
    else if (item == "reply") f.missingReplyFlowControl = true;
    else BadValue("fault.engine.missing_flow_control", "expects connect or reply, not '" + item + "'");
  }
  f.extraFlowControl = KeyFlag("fault.engine.extra_flow_control");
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
  env.log = [](const std::string &line) { LogEvent("%s", line.c_str()); };
  // A promoted reset is spent by the reset that started this run.
  if (StateGet("engine.reset_promoted", "0") == "1") {
    LogEvent("engine boot after a promoted global reset");
    StateErase("engine.reset_promoted");
  }
  gFirmware = std::make_unique<Firmware>(settings, std::move(env));
  SetActiveFirmware(gFirmware.get());
  if (settings.hostInterface) {
    EFI_HANDLE handle = nullptr;
    InstallProtocol(&handle, VoskProtocolGuid, Protocol());
  }
}

void PowerOff() {
  if (!gFirmware) return;
  gFirmware->Finish();
  SetActiveFirmware(nullptr);
  gFirmware.reset();
}

const Device kEngineDevice = {"engine", Declare, PowerOn, PowerOff};
DeviceRegistrar gRegistrar(kEngineDevice);

}  // namespace
}  // namespace sim::engine

// The older generations' byte-wide parallel flash behind the flash BAR,
// which sees writes only while EECD's flash write field enables them.
#include <memory>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/parallel_flash_part.h"

namespace sim::nic::gigabit {

void DeclareParallelFlashKeys() {
  DeclareKey("gigabit.parallel_flash", KeyType::Number, "0",
             "gigabit controllers without gigabit.nvm_flash: id (maker, device) of a byte-wide parallel flash behind "
             "BAR 1; 0: none");
  LimitKey("gigabit.parallel_flash", 0, 0xFFFF);
  DeclareKey("gigabit.parallel_flash_size", KeyType::Number, "0x20000", "bytes of the parallel flash");
  LimitKey("gigabit.parallel_flash_size", 0x8000, 0x80000);
}

void AttachParallelFlash(Function &f) {
  const uint64_t id = KeyNumber("gigabit.parallel_flash");
  if (id == 0) return;
  auto p = std::make_shared<ParallelFlashPart>();
  p->id = (uint16_t)id;
  p->array.assign(KeyNumber("gigabit.parallel_flash_size"), 0xFF);
  Function *fp = &f;
  AccessHandler handler;
  handler.read = [fp, p](uint64_t offset, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= (uint64_t)p->Read(fp->NowNs(), (uint32_t)(offset + i)) << (8 * i);
    return v;
  };
  handler.write = [fp, p](uint64_t offset, int size, uint64_t value) {
    // The part sees writes only while EECD's flash write field enables them.
    if ((fp->Peek(kEecd) & kEecdFlashWriteMask) != kEecdFlashWriteEnable) return;
    for (int i = 0; i < size; ++i) p->Write(fp->NowNs(), (uint32_t)(offset + i), (uint8_t)(value >> (8 * i)));
  };
  f.AddBar({.index = kFlashBar, .kind = BarKind::Memory32, .size = p->array.size(), .handler = handler});
}

}  // namespace sim::nic::gigabit

// The firmware admin queue: two descriptor rings in DMA memory, commands
// sent on one and events received on the other.
#include <string.h>

#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

// Runs a command ring and an event ring that the driver shares with the firmware through DMA
// memory and head and tail registers. Setup allocates descriptors and a buffer for each slot, then
// writes the base addresses and the enable bit. A command is copied into the slot at next_to_use
// and handed over by moving the tail; the firmware's head shows how far it got, and finished slots
// are reclaimed by later sends. Events are read at next_to_clean, and their slots are re-armed and
// returned through the tail. A count of 0 marks a ring that is not set up.
constexpr uint32_t kRingAlignment = 4096;
constexpr uint32_t kSendSettleMs = 10;
constexpr uint32_t kPollStepUs = 10;
constexpr uint32_t kSlowPollStepUs = 1000;
// This is 60 seconds, counted as the sum of the delays asked for and not as measured time:
// 6,000,000 polls at the normal step or 60,000 at the slow one.
constexpr uint32_t kWritebackLimitUs = 60000000;
constexpr uint32_t kDisableSettleMs = 2;

static void DumpDesc(yolv_hw *hw, uint32_t mask, const yolv_admin_desc *desc, const void *buffer, uint16_t limit);

// The VF test comes first, so tools_registers matters only for the other MAC types.
static const yolv_admin_register_set &RegisterSet(const yolv_hw *hw) {
  if (hw->mac_type == kYolvMacVf) return kYolvAdminVfRegisters;
  if (hw->tools_registers) return kYolvAdminToolsRegisters;
  return kYolvAdminPfRegisters;
}

uint32_t yolv_send_len_register(const yolv_hw *hw) { return RegisterSet(hw).send_len; }
uint32_t yolv_receive_len_register(const yolv_hw *hw) { return RegisterSet(hw).receive_len; }

// Everything is cleared first, so a caller adds only the fields its command needs to the opcode
// and starting flags.
void yolv_prepare_admin_desc(yolv_admin_desc *desc, uint16_t opcode) {
  memset(desc, 0, sizeof(*desc));
  yolv_desc_put16(desc, kYolvDescOpcode, opcode);
  yolv_desc_put16(desc, kYolvDescFlags, kYolvFlagsNew);
}

// Keeps the head and tail offsets in the rings for the send and receive paths; base and length
// offsets are looked up when needed. It has to run before the first send or receive.
void yolv_set_admin_registers(yolv_hw *hw) {
  const yolv_admin_register_set &set = RegisterSet(hw);
  hw->send_ring.head_register = set.send_head;
  hw->send_ring.tail_register = set.send_tail;
  hw->receive_ring.head_register = set.receive_head;
  hw->receive_ring.tail_register = set.receive_tail;
}

// ------------------------------------------------------------ ring memory
static yolv_status AllocRing(yolv_hw *hw, yolv_admin_ring *ring, yolv_dma_block *memory, uint32_t kind) {
  // The size comes from ring->count, which the caller must have set. The ring's pointers are
  // filled in only on success.
  yolv_status status =
      yolv_alloc_dma_memory(hw, memory, kind, (uint64_t)ring->count * sizeof(yolv_admin_desc), kRingAlignment);
  if (status != kYolvSuccess) return status;
  ring->desc = static_cast<yolv_admin_desc *>(memory->va);
  ring->desc_physical = memory->pa;
  return kYolvSuccess;
}

yolv_status yolv_alloc_send_ring(yolv_hw *hw) {
  yolv_status status = AllocRing(hw, &hw->send_ring, &hw->send_ring_memory, kYolvMemSendRing);
  if (status != kYolvSuccess) return status;
  yolv_host_block details = {};
  status = yolv_alloc_virtual_memory(hw, &details, hw->send_ring.count * (uint32_t)sizeof(yolv_admin_cmd_details));
  if (status != kYolvSuccess) {
    // The descriptors are released here because yolv_init_send_ring frees nothing itself when this
    // function fails.
    yolv_free_dma_memory(hw, &hw->send_ring_memory);
    hw->send_ring.desc = nullptr;
    return status;
  }
  hw->send_ring.details = static_cast<yolv_admin_cmd_details *>(details.ptr);
  return kYolvSuccess;
}

// Events have no command details, so the descriptors are the whole allocation.
yolv_status yolv_alloc_receive_ring(yolv_hw *hw) {
  return AllocRing(hw, &hw->receive_ring, &hw->receive_ring_memory, kYolvMemReceiveRing);
}

void yolv_free_send_ring(yolv_hw *hw) {
  yolv_free_dma_memory(hw, &hw->send_ring_memory);
  hw->send_ring.desc = nullptr;
  yolv_free_virtual_memory(hw, reinterpret_cast<void **>(&hw->send_ring.details));
}

void yolv_free_receive_ring(yolv_hw *hw) {
  yolv_free_dma_memory(hw, &hw->receive_ring_memory);
  hw->receive_ring.desc = nullptr;
}

// Frees the first count buffers and then the table that holds them. A ring without a table is left
// as it is.
static void FreeBuffers(yolv_hw *hw, yolv_admin_ring *ring, uint32_t count) {
  if (ring->buffers == nullptr) return;
  for (uint32_t i = 0; i < count; ++i)
    if (ring->buffers[i].pa != 0) yolv_free_dma_memory(hw, &ring->buffers[i]);
  yolv_free_virtual_memory(hw, reinterpret_cast<void **>(&ring->buffers));
}

static yolv_status AllocBuffers(yolv_hw *hw, yolv_admin_ring *ring, uint16_t size, uint32_t kind) {
  yolv_host_block table = {};
  yolv_status status = yolv_alloc_virtual_memory(hw, &table, ring->count * (uint32_t)sizeof(yolv_dma_block));
  if (status != kYolvSuccess) return status;
  ring->buffers = static_cast<yolv_dma_block *>(table.ptr);
  for (uint32_t i = 0; i < ring->count; ++i) {
    status = yolv_alloc_dma_memory(hw, &ring->buffers[i], kind, size, kRingAlignment);
    if (status != kYolvSuccess) {
      // Slots below i have buffers at this point: a failure at slot 3 frees those of 0, 1 and 2,
      // then the table.
      FreeBuffers(hw, ring, i);
      return status;
    }
  }
  return kYolvSuccess;
}

yolv_status yolv_alloc_send_buffers(yolv_hw *hw) {
  return AllocBuffers(hw, &hw->send_ring, hw->send_buffer_size, kYolvMemSendBuffer);
}
yolv_status yolv_alloc_receive_buffers(yolv_hw *hw) {
  return AllocBuffers(hw, &hw->receive_ring, hw->receive_buffer_size, kYolvMemReceiveBuffer);
}

// ------------------------------------------------------------ programming
void yolv_program_send_ring(yolv_hw *hw) {
  const yolv_admin_register_set &set = RegisterSet(hw);
  yolv_wr32(hw, set.send_bah, (uint32_t)(hw->send_ring.desc_physical >> 32));
  yolv_wr32(hw, set.send_bal, (uint32_t)hw->send_ring.desc_physical);
  // The base address is written first because this write also sets the enable bit, after which the
  // firmware may use the ring.
  yolv_wr32(hw, set.send_len, hw->send_ring.count | kYolvAdminLenEnable);
}

void yolv_program_receive_ring(yolv_hw *hw) {
  const yolv_admin_register_set &set = RegisterSet(hw);
  yolv_wr32(hw, set.receive_bah, (uint32_t)(hw->receive_ring.desc_physical >> 32));
  yolv_wr32(hw, set.receive_bal, (uint32_t)hw->receive_ring.desc_physical);
  yolv_wr32(hw, set.receive_len, hw->receive_ring.count | kYolvAdminLenEnable);
  // With 32 slots the tail starts at 31. yolv_receive_admin_event later moves it to each slot it
  // has re-armed.
  yolv_wr32(hw, set.receive_tail, (uint32_t)hw->receive_ring.count - 1);
}

// A receive slot ready for the firmware: its buffer's length and address.
static void ArmReceiveSlot(yolv_hw *hw, uint16_t slot) {
  yolv_admin_desc *d = &hw->receive_ring.desc[slot];
  const yolv_dma_block &buffer = hw->receive_ring.buffers[slot];
  // The firmware leaves the event's size in this field, so the full buffer length has to be put
  // back before the slot is used again. The flags are not touched here; yolv_init_receive_ring
  // sets them.
  yolv_desc_put16(d, kYolvDescDataLength, hw->receive_buffer_size);
  yolv_desc_put32(d, kYolvDescAddressHigh, (uint32_t)(buffer.pa >> 32));
  yolv_desc_put32(d, kYolvDescAddressLow, (uint32_t)buffer.pa);
}

yolv_status yolv_init_send_ring(yolv_hw *hw) {
  // A nonzero count means the ring is already set up, and building it again would lose track of
  // the memory it holds.
  if (hw->send_ring.count != 0) return kYolvErrInUse;
  if (hw->send_entries == 0 || hw->send_buffer_size == 0) return kYolvErrBadSize;
  hw->send_ring.next_to_use = hw->send_ring.next_to_clean = 0;
  // The allocators take their sizes from count, so it is set before them. On failure it goes back
  // to 0, which lets a later call try again.
  hw->send_ring.count = hw->send_entries;
  yolv_status status = yolv_alloc_send_ring(hw);
  if (status == kYolvSuccess) {
    status = yolv_alloc_send_buffers(hw);
    if (status != kYolvSuccess) yolv_free_send_ring(hw);
  }
  if (status != kYolvSuccess) {
    hw->send_ring.count = 0;
    return status;
  }
  memset(hw->send_ring.desc, 0, hw->send_ring.count * sizeof(yolv_admin_desc));
  // Programming enables the ring, so the descriptors must be zeroed and the buffers in place by
  // now.
  yolv_program_send_ring(hw);
  return kYolvSuccess;
}

yolv_status yolv_init_receive_ring(yolv_hw *hw) {
  if (hw->receive_ring.count != 0) return kYolvErrInUse;
  if (hw->receive_entries == 0 || hw->receive_buffer_size == 0) return kYolvErrBadSize;
  hw->receive_ring.next_to_use = hw->receive_ring.next_to_clean = 0;
  hw->receive_ring.count = hw->receive_entries;
  yolv_status status = yolv_alloc_receive_ring(hw);
  if (status == kYolvSuccess) {
    status = yolv_alloc_receive_buffers(hw);
    if (status != kYolvSuccess) yolv_free_receive_ring(hw);
  }
  if (status != kYolvSuccess) {
    hw->receive_ring.count = 0;
    return status;
  }
  uint16_t flags = kYolvFlagBuffer;
  // A buffer of exactly the limit does not get the flag.
  if (hw->receive_buffer_size > kYolvLargeBufferLimit) flags |= kYolvFlagLargeBuffer;
  for (uint16_t i = 0; i < hw->receive_ring.count; ++i) {
    yolv_admin_desc *d = &hw->receive_ring.desc[i];
    memset(d, 0, sizeof(*d));
    yolv_desc_put16(d, kYolvDescFlags, flags);
    // Each slot needs its buffer before the ring is enabled, because the firmware fills these
    // buffers with events without being asked.
    ArmReceiveSlot(hw, i);
  }
  yolv_program_receive_ring(hw);
  return kYolvSuccess;
}

yolv_status yolv_shutdown_admin_ring(yolv_hw *hw, yolv_admin_ring *ring, uint32_t len_register) {
  if (ring->count == 0) return kYolvErrInUse;
  // The ring's address picks both the lock and the free routine, so ring must be one of the two
  // inside hw, and len_register must belong to that same ring.
  const bool send = ring == &hw->send_ring;
  ZYL_LOCK *lock = send ? &hw->send_lock : &hw->receive_lock;
  // Clears the enable bit before the memory behind the ring is given back.
  yolv_wr32(hw, len_register, 0);
  yolv_acquire_lock(lock);
  // This needs the old count, so it comes before the count is cleared.
  FreeBuffers(hw, ring, ring->count);
  // From here on a send returns kYolvErrNotReady, and a receive finds the queue empty.
  ring->count = 0;
  if (send)
    yolv_free_send_ring(hw);
  else
    yolv_free_receive_ring(hw);
  yolv_release_lock(lock);
  return kYolvSuccess;
}

yolv_status yolv_shutdown_send_ring(yolv_hw *hw) {
  return yolv_shutdown_admin_ring(hw, &hw->send_ring, RegisterSet(hw).send_len);
}

yolv_status yolv_shutdown_receive_ring(yolv_hw *hw) {
  return yolv_shutdown_admin_ring(hw, &hw->receive_ring, RegisterSet(hw).receive_len);
}

yolv_status yolv_setup_admin_queue(yolv_hw *hw) {
  // Tested before the locks are made, so this return has nothing to undo.
  if (hw->receive_entries == 0 || hw->send_entries == 0 || hw->receive_buffer_size == 0 ||
      hw->send_buffer_size == 0)
    return kYolvErrBadSize;
  yolv_init_lock(&hw->send_lock);
  yolv_init_lock(&hw->receive_lock);
  yolv_set_admin_registers(hw);
  yolv_status status = yolv_init_send_ring(hw);
  if (status != kYolvSuccess) {
    // yolv_init_send_ring has released its own memory when it fails, which leaves only the locks.
    yolv_destroy_lock(&hw->send_lock);
    yolv_destroy_lock(&hw->receive_lock);
    return status;
  }
  status = yolv_init_receive_ring(hw);
  if (status == kYolvSuccess)
    status = yolv_aq_get_firmware_version(hw, &hw->fw_major, &hw->fw_minor, &hw->api_major, &hw->api_minor, nullptr);
  // Only API version 1.0 is accepted: 1.1 and 2.0 both end in kYolvErrApiVersion and the shutdown
  // below.
  if (status == kYolvSuccess && (hw->api_major != 1 || hw->api_minor != 0)) status = kYolvErrApiVersion;
  if (status == kYolvSuccess) {
    yolv_read_nvm_word(hw, kYolvSrNvmVersion, &hw->nvm_version);
    return kYolvSuccess;
  }
  // The count is 0 when the receive ring failed to come up; its memory has then been freed
  // already.
  if (hw->receive_ring.count != 0) yolv_shutdown_receive_ring(hw);
  yolv_shutdown_send_ring(hw);
  yolv_destroy_lock(&hw->send_lock);
  yolv_destroy_lock(&hw->receive_lock);
  return status;
}

yolv_status yolv_shutdown_admin_queue(yolv_hw *hw) {
  yolv_shutdown_send_ring(hw);
  yolv_shutdown_receive_ring(hw);
  // The locks go last because shutting down a live ring takes its lock.
  yolv_destroy_lock(&hw->send_lock);
  yolv_destroy_lock(&hw->receive_lock);
  return kYolvSuccess;
}

// ------------------------------------------------------------ send
uint16_t yolv_clean_send_ring(yolv_hw *hw) {
  // Reclaims the slots from next_to_clean up to the firmware's head and returns how many are free.
  // yolv_send_admin_command calls it with the send lock held.
  yolv_admin_ring *ring = &hw->send_ring;
  uint32_t head = yolv_rd32(hw, ring->head_register);
  uint16_t ntc = ring->next_to_clean;
  // A head the ring cannot hold is the firmware's fault: clean nothing.
  while (head < ring->count && ntc != head) {
    yolv_admin_cmd_details *details = &ring->details[ntc];
    if (details->callback != nullptr) {
      // The callback gets a copy, so nothing it does to the descriptor reaches the ring. During a
      // send it runs with the send lock held.
      yolv_admin_desc copy = ring->desc[ntc];
      details->callback(hw, &copy);
    }
    memset(&ring->desc[ntc], 0, sizeof(yolv_admin_desc));
    // This also wipes the callback, so it cannot run again for the slot's next command.
    memset(details, 0, sizeof(*details));
    if (++ntc == ring->count) ntc = 0;
  }
  ring->next_to_clean = ntc;
  // One slot stays unused, so a full ring differs from an empty one. With 32 slots, both indexes
  // at 5 give 32 + 5 - 5 - 1 = 31 free; next_to_clean 5 with next_to_use 4 gives 0, a full ring.
  return (uint16_t)((ntc > ring->next_to_use ? 0 : ring->count) + ntc - ring->next_to_use - 1);
}

yolv_status yolv_send_admin_command(yolv_hw *hw, yolv_admin_desc *desc, void *buffer, uint16_t size,
                                    const yolv_admin_cmd_details *details) {
  yolv_admin_ring *ring = &hw->send_ring;
  if (ring->count == 0) {
    yolv_debug(hw, kYolvDebugShared, "AQTX: Admin queue not initialized.\n");
    return kYolvErrNotReady;
  }
  uint16_t slot = ring->next_to_use;
  yolv_admin_cmd_details *mine = &ring->details[slot];
  if (details != nullptr) {
    *mine = *details;
    // A cookie of 0 counts as none given and leaves the cookie words the caller put in the
    // descriptor.
    if (mine->cookie != 0) {
      yolv_desc_put32(desc, kYolvDescCookieHigh, (uint32_t)(mine->cookie >> 32));
      yolv_desc_put32(desc, kYolvDescCookieLow, (uint32_t)mine->cookie);
    }
  } else {
    // Zeroed details mean no callback, no change of flags, and a command that is sent at once and
    // waited for.
    memset(mine, 0, sizeof(*mine));
  }
  uint16_t flags = yolv_desc_get16(desc, kYolvDescFlags);
  // Setting wins over clearing: flags 3 with clear 1 and set 1 stay 3, while clear 1 alone gives
  // 2.
  flags = (uint16_t)((flags & ~mine->flags_clear) | mine->flags_set);
  yolv_desc_put16(desc, kYolvDescFlags, flags);

  yolv_acquire_lock(&hw->send_lock);
  yolv_status status = kYolvSuccess;
  if (size > hw->send_buffer_size) {
    yolv_debug(hw, kYolvDebugShared, "AQTX: Invalid buffer size: %d.\n", size);
    status = kYolvErrSize;
  } else if (mine->postpone && !mine->asynchronous) {
    // The tail is not moved for a postponed command, so this call would have no completion to wait
    // for.
    yolv_debug(hw, kYolvDebugShared, "AQTX: Async flag not set along with postpone flag");
    status = kYolvErrParam;
  } else if (yolv_clean_send_ring(hw) == 0) {
    yolv_debug(hw, kYolvDebugShared, "AQTX: Error queue is full.\n");
    status = kYolvErrQueueFull;
  }
  if (status != kYolvSuccess) {
    yolv_release_lock(&hw->send_lock);
    return status;
  }

  yolv_admin_desc *ring_desc = &ring->desc[slot];
  *ring_desc = *desc;
  const yolv_dma_block &dma = ring->buffers[slot];
  if (buffer != nullptr) {
    // The firmware works on the slot's own DMA buffer, not on the caller's memory, so the
    // descriptor gets the DMA address. The size was checked against that buffer above.
    yolv_copy_memory(dma.va, buffer, size, kYolvCopyHostToDma);
    yolv_desc_put16(ring_desc, kYolvDescDataLength, size);
    yolv_desc_put32(ring_desc, kYolvDescAddressHigh, (uint32_t)(dma.pa >> 32));
    yolv_desc_put32(ring_desc, kYolvDescAddressLow, (uint32_t)dma.pa);
  }
  DumpDesc(hw, kYolvDebugAdminDump, ring_desc, buffer != nullptr ? dma.va : nullptr, hw->send_buffer_size);
  // The delay falls between filling the slot and moving the tail, so each accepted command holds
  // the send lock at least this long.
  yolv_msec_delay(kSendSettleMs);
  if (++ring->next_to_use == ring->count) ring->next_to_use = 0;
  // A postponed command stays in the ring until a later send writes the tail, which then covers
  // both.
  if (!mine->postpone) yolv_wr32(hw, ring->tail_register, ring->next_to_use);

  bool wait = !mine->asynchronous && !mine->postpone;
  if (wait) {
    uint32_t step = (hw->device_id == kYolvDevicePrototypePf || hw->device_id == kYolvDeviceNoFirmwareLink ||
                     hw->device_id == kYolvDeviceVf)
                        ? kSlowPollStepUs
                        : kPollStepUs;
    uint32_t total = 0;
    // next_to_use already points past this command, so the command is done when the head reaches
    // it. Holding the lock keeps other sends from moving that target during the wait.
    while (yolv_rd32(hw, ring->head_register) != ring->next_to_use) {
      yolv_usec_delay(step);
      total += step;
      if (total >= kWritebackLimitUs) break;
    }
  }
  // Also tested without a wait: an asynchronous command that has already finished gets its results
  // now. If it has not, the call returns success without results, and the callback, if there is
  // one, sees them when the slot is cleaned.
  if (yolv_rd32(hw, ring->head_register) == ring->next_to_use) {
    *desc = *ring_desc;
    // Copies back size bytes whatever length the firmware reported, so the caller's buffer must be
    // writable for all of them.
    if (buffer != nullptr) yolv_copy_memory(buffer, dma.va, size, kYolvCopyDmaToHost);
    uint16_t retval = yolv_desc_get16(desc, kYolvDescReturnValue);
    if (retval != 0) {
      yolv_debug(hw, kYolvDebugShared, "AQTX: Command completed with error 0x%X.\n", retval);
      DumpDesc(hw, kYolvDebugAdminDump, desc, buffer != nullptr ? dma.va : nullptr, hw->send_buffer_size);
      retval &= 0xFF;
    }
    hw->last_send_error = retval;
    status = retval != 0 ? kYolvErrAdminError : kYolvSuccess;
  } else if (wait) {
    yolv_debug(hw, kYolvDebugShared, "AQTX: Writeback timeout.\n");
    status = kYolvErrWritebackTimeout;
  }
  yolv_release_lock(&hw->send_lock);
  return status;
}

// ------------------------------------------------------------ receive
yolv_status yolv_receive_admin_event(yolv_hw *hw, yolv_admin_event *event, uint16_t *pending) {
  // On entry event->length is the room in message, and on return the number of bytes taken, so it
  // must be set again before the event is reused. An event flagged as an error leaves both
  // untouched.
  yolv_admin_ring *ring = &hw->receive_ring;
  yolv_acquire_lock(&hw->receive_lock);
  // Without a ring there is nothing to take (its head 0 is past it); a head
  // past the ring is no position the firmware can have written.
  uint16_t head = ring->count == 0 ? 0 : (uint16_t)(yolv_rd32(hw, ring->head_register) & kYolvAdminHeadMask);
  if (head == ring->next_to_clean || head >= ring->count) {
    yolv_debug(hw, kYolvDebugShared, "AQRX: Queue is empty.\n");
    yolv_release_lock(&hw->receive_lock);
    return kYolvErrQueueEmpty;
  }
  uint16_t slot = ring->next_to_clean;
  yolv_admin_desc *d = &ring->desc[slot];
  const yolv_dma_block &dma = ring->buffers[slot];
  DumpDesc(hw, kYolvDebugAdminDump, d, dma.va, hw->receive_buffer_size);
  yolv_status status = kYolvSuccess;
  if (yolv_desc_get16(d, kYolvDescFlags) & kYolvFlagError) {
    hw->last_receive_error = yolv_desc_get16(d, kYolvDescReturnValue);
    yolv_debug(hw, kYolvDebugShared, "AQRX: Event received with error 0x%X.\n", hw->last_receive_error);
    status = kYolvErrAdminError;
  } else {
    event->desc = *d;
    uint16_t length = yolv_desc_get16(d, kYolvDescDataLength);
    // With room for 256 bytes, an event of 1000 and a slot buffer of 512, the result is 256.
    if (length > event->length) length = event->length;
    // The firmware's length is not trusted beyond the slot's buffer.
    if (length > hw->receive_buffer_size) length = hw->receive_buffer_size;
    event->length = length;
    // A caller without a message buffer still gets the descriptor and the length.
    if (event->message != nullptr && length != 0)
      yolv_copy_memory(event->message, dma.va, length, kYolvCopyDmaToHost);
  }
  // Error events come through here too; otherwise their slots would not return to the firmware.
  ArmReceiveSlot(hw, slot);
  // This hands the slot back, so it must already be armed.
  yolv_wr32(hw, ring->tail_register, slot);
  if (++ring->next_to_clean == hw->receive_entries) ring->next_to_clean = 0;
  ring->next_to_use = head;
  // Counts the events still waiting after this one, across the wrap: with 32 slots, head 2 and
  // next_to_clean 30 leave 32 + 2 - 30 = 4.
  if (pending != nullptr)
    *pending = (uint16_t)((head < ring->next_to_clean ? ring->count : 0) + head - ring->next_to_clean);
  yolv_release_lock(&hw->receive_lock);
  return status;
}

// ------------------------------------------------------------ disable and re-enable
// Only the multi-function set-up of a fully initialised PF uses these, so the
// set is the VF's or the PF's by the MAC type.
static const yolv_admin_register_set &ResetRegisterSet(const yolv_hw *hw) {
  return hw->mac_type == kYolvMacVf ? kYolvAdminVfRegisters : kYolvAdminPfRegisters;
}

void yolv_disable_admin_queue(yolv_hw *hw) {
  const yolv_admin_register_set &set = ResetRegisterSet(hw);
  // Only the registers are cleared. Memory and counts stay, which lets yolv_reenable_admin_queue
  // start again without allocating.
  yolv_wr32(hw, set.send_len, 0);
  yolv_wr32(hw, set.receive_len, 0);
  yolv_msec_delay(kDisableSettleMs);
}

void yolv_reenable_admin_queue(yolv_hw *hw) {
  const yolv_admin_register_set &set = ResetRegisterSet(hw);
  // The indexes restart at 0 as in a first set-up, but the old memory is used again, so the rings
  // must not have been shut down in between.
  hw->send_ring.next_to_use = hw->send_ring.next_to_clean = 0;
  hw->receive_ring.next_to_use = hw->receive_ring.next_to_clean = 0;
  yolv_program_send_ring(hw);
  yolv_program_receive_ring(hw);
  yolv_wr32(hw, set.send_len, hw->send_ring.count | kYolvAdminLenEnable);
  yolv_wr32(hw, set.receive_len, hw->receive_ring.count | kYolvAdminLenEnable);
}

// ------------------------------------------------------------ dump
// Dumps at most `limit` bytes of the buffer: the firmware's data length is
// not trusted beyond the buffer behind it.
static void DumpDesc(yolv_hw *hw, uint32_t mask, const yolv_admin_desc *desc, const void *buffer, uint16_t limit) {
  // With the mask off, nothing is read from the descriptor or formatted.
  if ((mask & hw->debug_mask) == 0 || desc == nullptr) return;
  uint16_t length = yolv_desc_get16(desc, kYolvDescDataLength);
  yolv_debug(hw, mask, "AQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n",
             yolv_desc_get16(desc, kYolvDescOpcode), yolv_desc_get16(desc, kYolvDescFlags), length,
             yolv_desc_get16(desc, kYolvDescReturnValue));
  yolv_debug(hw, mask, "\tcookie (h,l) 0x%08X 0x%08X\n", yolv_desc_get32(desc, kYolvDescCookieHigh),
             yolv_desc_get32(desc, kYolvDescCookieLow));
  yolv_debug(hw, mask, "\tparam (0,1)  0x%08X 0x%08X\n", yolv_desc_get32(desc, 16), yolv_desc_get32(desc, 20));
  yolv_debug(hw, mask, "\taddr (h,l)   0x%08X 0x%08X\n", yolv_desc_get32(desc, kYolvDescAddressHigh),
             yolv_desc_get32(desc, kYolvDescAddressLow));
  if (buffer == nullptr || length == 0) return;
  if (length > limit) length = limit;
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  yolv_debug(hw, mask, "AQ CMD Buffer:\n");
  // Each row shows 16 bytes: a length of 20 gives rows at 0 and 16, the second with data in its
  // first word and zeroes in the others.
  for (uint32_t at = 0; at < length; at += 16) {
    uint32_t word[4] = {0, 0, 0, 0};
    // Bytes are joined low byte first, so 01 02 03 04 prints as 04030201 on any host.
    for (uint32_t i = 0; i < 16 && at + i < length; ++i) word[i / 4] |= (uint32_t)bytes[at + i] << (8 * (i % 4));
    yolv_debug(hw, mask, "\t0x%04X  %08X %08X %08X %08X\n", at, word[0], word[1], word[2], word[3]);
  }
}

void yolv_debug_admin_desc(yolv_hw *hw, uint32_t mask, const yolv_admin_desc *desc, const void *buffer) {
  // The caller does not say which ring the buffer belongs to, so the smaller size is used, a limit
  // that holds for both.
  uint16_t limit = hw->send_buffer_size < hw->receive_buffer_size ? hw->send_buffer_size : hw->receive_buffer_size;
  DumpDesc(hw, mask, desc, buffer, limit);
}

// The adapter flash part table.
#pragma once

#include "src/zyl.h"

constexpr uint16_t kZylGenericFlashId = 0xFDFD;

extern const ZylFlashPart ZylFlashPartTable[];
extern const uint32_t ZylFlashPartCount;

// Finds the row of *id; an id the table lacks becomes the generic part's id
// and gets row 0, with false.
bool _ZylLookupFlashPart(uint16_t *id, const ZylFlashPart **part);

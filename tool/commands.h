// Everything main dispatches to, gathered in one include so that the
// dispatch reads as a table of calls. Each entry point is declared by the
// unit that owns it.
#pragma once

#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "tool/engine/commands.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/hdcp.h"
#include "tool/engine/tokens.h"
#include "tool/engine/vars/commands.h"
#include "tool/engine/vars/cvars.h"
#include "tool/engine/vars/fuses.h"
#include "tool/engine/vars/update.h"
#include "tool/files.h"
#include "tool/options.h"
#include "tool/smbios.h"
#include "tool/spi/closemnf.h"
#include "tool/spi/commands.h"
#include "tool/spi/dataclear.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/parts.h"
#include "tool/spi/startup.h"
#include "tool/spi/write.h"

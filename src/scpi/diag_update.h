// The device side of a firmware update: the update manager of each image,
// the reader that takes one block of an image from the command stream, and
// the end of an update whose connection went away.
//
// One update runs at a time.  The connection whose INITialize? opened an
// image owns the update until DONE closes it; meanwhile the update commands
// of every other connection are refused with a settings conflict and change
// nothing.
#pragma once

#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/scpi/diag_update_image.h"

class HardwareManager;
class UpdateManager;

// The update manager of the board that takes the image, or null (image
// number above MBA_APP, board not fitted or of another kind).
UpdateManager* GetUpdateManager(HardwareManager* hwMgr, DiagUpdateImage image);

// The block routine of DIAGnostic:UPDate:BLOCk?: hands one definite-length
// block of the open image to its manager.  A block that is not taken (no
// image open, another connection's update, no buffer, more bytes than the
// block size, an indefinite block) is read and dropped to the end of its
// message, so that no image byte is ever taken for a command.
Qzl_Happening UpdateImageReadBlock(Scpi_BlockInput* block, Scpi_OpInfo* op_info, void* dest, Qzl_Boolean compiling,
                                   STREAM* did, Scpi_MemoryPool* pool);

// A connection ends: an image it still has open is abandoned.
void DiagUpdateConnectionEnded(Scpi_Handle* connection);

// Whether another connection has an image open now.
bool DiagUpdateHeldByOther(Scpi_Handle* connection);

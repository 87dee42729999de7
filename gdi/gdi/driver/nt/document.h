// Documents: what DrvStartDoc opens, shared with a reset of the device context that has to start
// the document anew in the new block.
#pragma once

#include <windows.h>

#include "pdev.h"

// Attempts at creating the document's temporary folder ("%s\%lu", then "%s\%lu%d" with 1, 2, ...):
// names in use by other documents or left behind by processes that ended early are passed over.
#define TEMP_FOLDER_ATTEMPTS 10000

// The temporary folder's name has room for this many characters with its final backslash.
#define TEMP_FOLDER_CCH 128

// The messages of a document that cannot start.
#define MSG_TEMP_FILE_FAILED                                                                         \
  u"Cannot create temp file for current feature(s).\r\nPlease check your permission and free disk " \
  u"space. Error : 0x00001000"
#define MSG_TEMP_FOLDER_FAILED                                                                         \
  u"Cannot create temp folder for current feature(s).\r\nPlease check your permission and free disk " \
  u"space. Error : 0x00001000"
#define MSG_CAPTION u"Error Message"

// Opens a document in the block: the page count starts at 0, the display-list job is opened and,
// for the page orders that keep pages in files (booklets), the temporary folder is created. FALSE
// when the document cannot start; nothing of it then stays open.
BOOL OpenDocument(PDEV* pdev);

// Creates the document's temporary folder under the user's temporary-files folder (or the
// Windows folder): "<base>\<n>\" with n the low 32 bits of the block's address, or, when that
// name is taken, "<base>\<n><attempt>\". FALSE, with the folder field empty and the user told
// why, when no base folder is found, the name does not fit, the folder cannot be created for
// another reason than its name being taken, or every attempt fails.
BOOL CreateTempFolder(PDEV* pdev);

// Removes the document's temporary folder with the files in it, and empties the folder field.
// Nothing happens when the document has none. Every end of a document calls it, whether the
// document printed, was aborted or its device context went away in the middle of it.
void RemoveTempFolder(PDEV* pdev);

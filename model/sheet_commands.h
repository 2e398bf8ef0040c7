// The sheet commands of the Edit menu and the sheet tabs: each checks what
// it must, does the work and re-lays out the spill-over.
#pragma once

// Inserts count sheets before sheet first (sheet count + 1 appends). Returns
// 1 on success, 0 when refused (reported under "Insert Sheet(s)").
int insert_sheets_command(int workbook, int first, int count);

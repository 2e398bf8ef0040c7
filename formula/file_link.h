// Cache of linked external workbook files.
#pragma once

void release_linked_files(int workbook);

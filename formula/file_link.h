// Cache of linked external workbook files.
#pragma once

void release_linked_files(int workbook);
// Marks the start of a full recalculation: files not used from here to the
// end of it age (age_linked_files).
void mark_link_generation();
// After a full recalculation of the workbook: ages its links to cached files.
void age_linked_files(int workbook);

// Find and search state.
#pragma once

void drop_search_state(int workbook);

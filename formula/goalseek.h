// Goal seek.
#pragma once

void free_goal_seek(int workbook);

#include "formula/goalseek.h"

#include "model/cell.h"

// Goal seek state is made by the goal seek dialog; none exists yet.
void free_goal_seek(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (book) book->goal_seek = nullptr;
}

// Page and printer setup blocks kept whole in every workbook.
#pragma once
#include <cstdint>

struct PageSettings {
    int32_t size_code;        // 0..16
    int32_t orientation;      // 0 portrait, 1 landscape
    int32_t custom_width;     // points, used for size code 16
    int32_t custom_height;
    int32_t top_margin;
    int32_t bottom_margin;
    int32_t left_margin;
    int32_t right_margin;
    double scale;             // percent
    int32_t shrink_mode;      // 0 off, 2 horizontal, 3 vertical, 4 both
    int32_t center_mode;      // 0 off, 2 horizontal, 3 vertical, 4 both
    char header_line[512];
    char footer_line[512];
    int32_t header_switch;
    int32_t footer_switch;
    int32_t column_titles_set;
    int32_t row_titles_set;
    char row_titles[20];      // columns repeated at the left of every page
    char column_titles[20];   // rows repeated at the top of every page
    int32_t headings_switch;
    int32_t graph_expand;
    int32_t units;            // 0 points, 1 inches, 2 centimetres
};

struct PrinterSettings {
    int32_t destination;      // 0 printer, 1 file, 2 both
    int32_t output_type;      // 0 PostScript, 1 text
    int32_t cpi_choice;       // 0 10 CPI, 1 12 CPI, 2 16.5 CPI
    int32_t lpi_choice;       // 0 6 LPI, 1 8 LPI, 2 12 LPI
    int32_t single_sheet;     // 0 all sheets
    char printer_name[512];
    char print_command[512];  // %s stands for the file
    char output_path[512];    // empty: a temporary file
    char second_output_path[512];
    char print_area[128];     // reference or range name, empty for none
    int32_t page_size_setup_disabled;
};

// Portrait height and width in points of the page size code.
void page_size_points(const PageSettings* settings, int* height, int* width);

/*
 * Looks up message texts by number, lets a message file replace them, and turns an error into a
 * report line, a notice in a window or the end of the process. load_message_file checks and
 * installs replacement texts, refresh_message_texts converts them when the character set becomes
 * known or changes, and message_text picks the replacement or the built-in text. report_error
 * builds its line from that catalogue and records what was reported in static variables. For
 * severities 0 to 9 it first tries save_emergency_file, which writes a temporary file and then
 * gives it a free name in one of up to three folders.
 */
#include "model/qlg_error.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio/native_writer.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "model/view_services.h"

// ---------------------------------------------------------------------------
// The catalogue: keys and built-in texts by message number.

static const char* const message_keys[MESSAGE_COUNT] = {
    "UNKNOWN_ERROR",
    "MAX_FORMS_ERROR",
    "MAX_VIEWS_ERROR",
    "BAD_COLUMN_WIDTH",
    "BAD_ROW_HEIGHT",
    "OUT_OF_MEMORY",
    "BAD_RANGE",
    "BAD_ADDRESS",
    "BAD_FILE_WRITE",
    "BAD_FILE_READ",
    "BAD_COLOR",
    "BAD_FONT",
    "TITLES_LOCKED",
    "TITLES_NOT_LOCKED",
    "NO_TITLES_CHOSEN",
    "UNSUPPORTED_OPTION",
    "V2_OPEN_ERROR",
    "V2_FORMAT_ERROR",
    "WKS_FILE_ERR",
    "BAD_RANGE_NAME",
    "MAX_GE_ERROR",
    "MAX_GV_ERROR",
    "GRAPH_DELETE",
    "GRAPH_EDIT",
    "GRAPH_VIEW",
    "GRAPH_INSERT",
    "NO_HELP_FILE",
    "NO_HELP_TOPIC",
    "NO_FIND",
    "SUCCESS_SAVE",
    "NO_VERSION_2",
    "UNSAVED_GRAPHS",
    "UNUSED_32",
    "FATAL_X_ERROR",
    "X_ERROR",
    "FILE_NOT_XLS",
    "XLS_FILE_ERR",
    "FILE_NOT_WK3",
    "WK3_FILE_ERR",
    "QL4_TOO_MANY_SHEETS",
    "SCRIPT_DELETION_ERR",
    "TOO_MANY_IT",
    "FN_ERR_F_GE_0",
    "FN_ERR_IEEE_INF_NAN",
    "FN_ERR_SELF_REF",
    "FN_ERR_L_P_INT",
    "FN_ERR_L_GT_0",
    "FN_ERR_PV_FV_NE_0",
    "FN_ERR_PV_FV_SIGN",
    "FN_ERR_PMT_FV_SIGN",
    "FN_ERR_PMT_NE_0",
    "FN_ERR_P_GE_0",
    "FN_ERR_P_INT_GT_0",
    "FN_ERR_R_INT_GT_NEG_1",
    "FN_ERR_R_NE_0",
    "FN_ERR_ARG_IS_NEG",
    "FN_ERR_ARG_INT",
    "FN_ERR_ARG_CELL_OR_RNG",
    "FN_ERR_ARG_OUT_OF_RNG",
    "FN_ERR_ARG_NUMERIC",
    "FN_ERR_COND_STR_PARSE",
    "FN_ERR_CF_RANGE",
    "FN_ERR_CF_COL_OR_ROW",
    "FN_ERR_CELL_ERROR",
    "FN_ERR_LIN_DEP",
    "FN_ERR_OFF_OUT_OF_RNG",
    "FN_ERR_NO_REAL_ROOT",
    "FN_ERR_CNT_LT_0",
    "FN_ERR_DS_GE_3",
    "FN_ERR_DS_GE_DP2",
    "FN_ERR_PLACES",
    "FN_ERR_DF_GT_0",
    "FN_ERR_DIM_POW_2",
    "FN_ERR_DIV_0",
    "FN_ERR_NO_ARGS",
    "FN_ERR_DOMAIN_M1_1_NE",
    "FN_ERR_DOMAIN_M1_1",
    "FN_ERR_DOMAIN_0_170",
    "FN_ERR_DOMAIN_0_33",
    "FN_ERR_DOMAIN_GT_0",
    "FN_ERR_DOMAIN_GE_1",
    "FN_ERR_ALARM_ERROR",
    "FN_ERR_REGEX",
    "FN_ERR_EXPECT_FN",
    "FN_ERR_EXPECT_OPRND",
    "FN_ERR_EXPECT_OPRTR",
    "FN_ERR_EXTRAN_OPRNDS",
    "FN_ERR_R_NUMERIC",
    "FN_ERR_FIRST_NUMERIC",
    "FN_ERR_FLOAT",
    "FN_ERR_FN_STK_OVFL",
    "FN_ERR_HEX_GT_32B",
    "FN_ERR_ILLEGAL_REF",
    "FN_ERR_OPRND_OF_NE",
    "FN_ERR_OPRND_OF_AMPSD",
    "FN_ERR_OPRND_OF_LE",
    "FN_ERR_OPRND_OF_LT",
    "FN_ERR_OPRND_OF_EE",
    "FN_ERR_OPRND_OF_GE",
    "FN_ERR_OPRND_OF_GT",
    "FN_ERR_IMPROP_ARG_TYPE",
    "FN_ERR_IMPROP_COEF_TYPE",
    "FN_ERR_IMPROP_DIM",
    "FN_ERR_MATRIX_DIMS",
    "FN_ERR_RANGE_DIMS",
    "FN_ERR_INDEX_COL_E_CELL",
    "FN_ERR_INDEX_OUT_OF_RNG",
    "FN_ERR_INDEX_ROW_E_CELL",
    "FN_INT_OUT_OF_RNG",
    "FN_ERR_INVALID_CELL_REF",
    "FN_ERR_INVALID_DATE",
    "FN_ERR_INVALID_RNG_REF",
    "FN_ERR_TIME",
    "FN_ERR_ARG_CNT_LT_2",
    "FN_ERR_BAD_LOOKUP",
    "FN_ERR_MAGNITUDE",
    "FN_ERR_SING",
    "FN_ERR_SQUARE",
    "FN_ERR_SYMMETRY",
    "FN_ERR_MISSING_COND",
    "FN_ERR_INCMPLT_COND",
    "FN_ERR_MOD_DIV_0",
    "FN_ERR_PLACES_M15_15",
    "FN_ERR_C_GE_S_GE_0",
    "FN_ERR_L_GE_P_GE_1",
    "FN_ERR_2_CASH_FLOWS",
    "FN_ERR_NON_HEX_DIGITS",
    "FN_ERR_NON_NUM_OPRND",
    "FN_ERR_NON_NUM_CASH_FL",
    "FN_ERR_NON_NUM_IN_MTRX",
    "FN_ERR_NON_NUM_IN_VEC",
    "FN_ERR_1_ARG_NE_0",
    "FN_ERR_OPRND_ERR",
    "FN_ERR_OP_EQ_0",
    "FN_ERR_OP_GT_32_BITS",
    "FN_ERR_OP_LE_0",
    "FN_ERR_OP_OUT_OF_RANGE",
    "FN_ERR_OPRND_STK_OVFL",
    "FN_ERR_OPRNDS_OF_AMPSD",
    "FN_ERR_OPRNDS_OF_DOTDOT",
    "FN_ERR_OPRTR_STK_OVFL",
    "FN_ERR_DEGREE_1_10",
    "FN_ERR_POOL_LT_3",
    "FN_ERR_POP_LT_1",
    "FN_ERR_RNG_DIM_EQ",
    "FN_ERR_R_LT_M1",
    "FN_ERR_RECUR_TOO_DEEP",
    "FN_ERR_RESULT_IS_RNG",
    "FN_ERR_STR_TOO_LONG",
    "FN_ERR_ROW_OUT_OF_RNG",
    "FN_ERR_SAMPLE_MISSING",
    "FN_ERR_SAMPLE_SIZE_LT_1",
    "FN_ERR_SAMPLE_SIZE_LT_2",
    "FN_ERR_SEL_OUT_OF_RNG",
    "FN_ERR_STR_RESULT",
    "FN_ERR_SUBSTR_GT_STR",
    "FN_ERR_SUBSTR_NOT_FOUND",
    "FN_ERR_TOO_FEW_ARGS",
    "FN_ERR_TOO_MANY_ARGS",
    "FN_ERR_UNEXP_QSTN",
    "FN_ERR_UNKNOWN_FMT",
    "FN_ERR_UNM_LEFT_PAREN",
    "FN_ERR_UNM_RIGHT_PAREN",
    "FN_ERR_ARG_CNT_WRONG",
    "FN_ERR_FN_NOT_INSTALLED",
    "FN_ERR_REMOTE",
    "FN_ERR_X_FILE_OPEN",
    "QL3_INVALID_MODE",
    "QL3_OPEN_FAIL",
    "QL3_NOT",
    "QL3_READ_EOF",
    "QL3_READ_FAIL",
    "QL3_BAD_CONTINUE",
    "QL3_BAD_REC",
    "QL3_MAX_OPTS",
    "QL3_WRITE_FAIL",
    "QL3_LINE_TOO_LONG",
    "QL3_OPT_DECODE",
    "QL3_OPT_BOUNDS",
    "QL3_REC_DECODE",
    "QL3_REC_BOUNDS",
    "QL3_BAD_VIEW_RANGE",
    "QL3_BAD_CELL_ID",
    "QL3_V_OPT_IN_NOT_ALLOWED",
    "QL3_LABEL_MISSING_START_QUOTE",
    "QL3_LABEL_MISSING_END_QUOTE",
    "QL3_OPTION_UNKNOWN",
    "QL3_RECTYPE_UNKNOWN",
    "QL3_SUBTYPE_UNKNOWN",
    "QL3_MISSING_X_REC",
    "QL3_BAD_GRAPH_INDEX",
    "QL3_BAD_DATASET",
    "GS_TARGET_ERROR",
    "NO_FILE_SPECFD",
    "NO_FILE_ACCESS",
    "FILE_NOT_QL3",
    "FILE_NOT_QL",
    "FILE_NOT_WK1",
    "FILE_NOT_WKS",
    "CP_ERR_SRC_DST",
    "PROTECT_ALTER_ERR",
    "PROTECT_EDIT_ERR",
    "NOT_ALLOWED_W_PROTECT",
    "NO_CC_W_AS_NEED",
    "NO_IT_W_AS_NEED",
    "INSERT_WOULD_ERASE_ALL",
    "DELETE_WOULD_ERASE_ALL",
    "SEARCH_PARSE_ERR",
    "EXTRACT_PARSE_ERR",
    "SCAN_ERR_BAD_CHAR",
    "SCAN_ERR_INVALID_LOTUS",
    "PARSE_ERR_UNEXPECTED",
    "PARSE_ERR_BAD_CELL",
    "PARSE_ERR_UNDEF_FN",
    "PARSE_ERR_INTERNAL_FREE",
    "PARSE_ERR_TOO_MANY_ARGS",
    "PARSE_ERR_TOO_FEW_ARGS",
    "PARSE_ERR_T_SEMICOLON",
    "PARSE_ERR_T_COLON",
    "PARSE_ERR_T_COMMA",
    "PARSE_ERR_T_QMARK",
    "PARSE_ERR_T_POUND",
    "PARSE_ERR_T_BACKSLASH",
    "PARSE_ERR_T_PLUS",
    "PARSE_ERR_T_MINUS",
    "PARSE_ERR_T_STAR",
    "PARSE_ERR_T_SLASH",
    "PARSE_ERR_T_PERCENT",
    "PARSE_ERR_T_BAR",
    "PARSE_ERR_T_CARET",
    "PARSE_ERR_T_AMPERSAND",
    "PARSE_ERR_T_BANG",
    "PARSE_ERR_T_TILDE",
    "PARSE_ERR_T_LANGLE",
    "PARSE_ERR_T_RANGLE",
    "PARSE_ERR_T_LPAREN",
    "PARSE_ERR_T_RPAREN",
    "PARSE_ERR_T_LBRACE",
    "PARSE_ERR_T_RBRACE",
    "PARSE_ERR_T_EQUAL",
    "PARSE_ERR_T_D_STAR",
    "PARSE_ERR_T_D_AMPERSAND",
    "PARSE_ERR_T_D_BAR",
    "PARSE_ERR_T_D_LANGLE",
    "PARSE_ERR_T_D_RANGLE",
    "PARSE_ERR_T_LANGLE_EQUAL",
    "PARSE_ERR_T_RANGLE_EQUAL",
    "PARSE_ERR_T_BANG_EQUAL",
    "PARSE_ERR_T_EQUAL_EQUAL",
    "PARSE_ERR_T_DOT_DOT",
    "PARSE_ERR_T_CELL",
    "PARSE_ERR_T_NAME",
    "PARSE_ERR_T_FUNCTION",
    "PARSE_ERR_T_STRING",
    "PARSE_ERR_T_NUMBER",
    "PARSE_ERR_T_HEX_NUMBER",
    "PARSE_ERR_T_COMMENT",
    "PARSE_ERR_T_END_OF_EXPR",
    "PARSE_ERR_T_ERROR",
    "PARSE_ERR_T_DOT",
    "PARSE_ERR_PRIMARY",
    "PARSE_ERR_RANGE_RHS",
    "PARSE_ERR_CONSTR_NA",
    "PARSE_ERR_BAD_OFFSET",
    "PARSE_ERR_BAD_OPRTR",
    "PARSE_ERR_OPRTR_NA",
    "PARSE_ERR_TOK_BUF_OVFL",
    "PARSE_ERR_BAD_NAME",
    "PARSE_ERR_BAD_NUM",
    "FN_ERR_NAME_USED",
    "FN_ERR_UNCONSUMED",
    "FN_ERR_SP_LS_1",
    "FN_ERR_EP_LS_1",
    "FN_ERR_SP_GT_EP",
    "FN_ERR_INV_PER",
    "FN_ERR_FRAC_LE_0",
    "FN_ERR_INTR_LE_0",
    "FN_ERROR_NPERY_LS_1",
    "FN_ERR_SDT_GE_MDT",
    "FN_ERR_IDT_GT_SDT",
    "FN_ERR_INVALID_BASIS",
    "FN_ERR_INVALID_FQ",
    "FN_ERR_DT_COL_OR_ROW",
    "FN_ERR_VA_DT_DIMS",
    "FN_ERR_ODD1",
    "FN_ERR_ODD2",
    "FN_ERR_NO_MODE",
    "FN_ERR_NUM_NOT_IN_LIST",
    "FN_ERR_STR_MATCH",
    "FN_ERR_NO_MATCH",
    "FN_ERR_MIRR_CF",
    "FN_ERR_INVALID_TBILL",
    "FN_ERR_INVALID_TBL",
    "FN_ERR_NO_INTERP",
    "FN_ERR_CF_DTS",
    "FN_ERR_INTS_COL_OR_ROW",
    "FN_ERR_ERF_LLIMIT",
    "FN_ERR_ERF_ULIMIT",
    "FN_ERR_PERMUT",
    "FN_ERR_NEG_FINA_ARG",
    "MSG_EDIT_CANCEL",
    "MSG_COPY_FROM",
    "MSG_COPY_V_CANCEL",
    "MSG_COPY_F_CANCEL",
    "MSG_MOVE_CANCEL",
    "MSG_MOVE_FROM",
    "MSG_SEARCH_NO_MATCH",
    "MSG_CON_STATE_REFUSE",
    "MSG_CON_STATE_ACCEPT",
    "MSG_CON_STATE_LOCK",
    "MSG_CON_INACTIVE_CH",
    "MSG_CON_CLOSING",
    "MSG_CON_CONNECTING",
    "MSG_CELL",
    "MSG_ERROR",
    "MSG_SELECTED",
    "MSG_GS_BRKT_OVFL",
    "MSG_GS_SEEK_OVFL",
    "MSG_GS_BAD_TARGET",
    "MSG_GS_NUM_VAR",
    "MSG_GS_NUM_TGT",
    "MSG_GS_BRKT_ITER",
    "MSG_GS_SEEK_ITER",
    "MSG_GS_SEEK_OK_1",
    "MSG_GS_SEEK_OK_N",
    "MSG_GRAPH_DELETE",
    "MSG_SHEET_SAVED",
    "MSG_CONSTRAINT_1",
    "MSG_CONSTRAINT_N",
    "MSG_SAVE_CANCEL",
    "MSG_PRINT_QUEUED",
    "MSG_PRINT_DONE",
    "MSG_GS_FIND_PREV",
    "MSG_GS_FIND_NEXT",
    "GR_NON_OBJECT",
    "GR_BAD_CMD",
    "GR_BAD_NUM_STRING",
    "GR_UNEXPECTED_NUM",
    "GR_TOO_FEW_TICS",
    "GR_LOG_OF_NEG_MAX",
    "GR_LOG_OF_NEG_MIN",
    "GR_BAD_DATA_RANGE",
    "GR_ROW_NOT_ALLOWED",
    "GR_COL_NOT_ALLOWED",
    "GR_BLOCK_NOT_ALLOWED",
    "GR_NO_HIST_BINS",
    "GR_ZERO_RNG_HIST",
    "GR_PIE_RNG_MISMATCH",
    "GR_XY_RNG_MISMATCH",
    "GR_XYZ_RNG_MISMATCH",
    "GR_NEG_DIM_ALLOC",
    "GR_NEG_DIM_FREE",
    "GR_NULL_FREE",
    "GR_SURF_XMIN_TOO_HIGH",
    "GR_SURF_XMAX_TOO_LOW",
    "GR_SURF_YMIN_TOO_HIGH",
    "GR_SURF_YMAX_TOO_LOW",
    "GR_SURF_ZMIN_TOO_HIGH",
    "GR_SURF_ZMAX_TOO_LOW",
    "GR_UNKNOWN_IDRAW",
    "GR_NO_MARKER_POSTSCRIPT",
    "GR_BAD_GRAPH_TYPE",
    "GR_BAD_SI_OR_GI",
    "GR_TOO_FEW_SPLINE_POINTS",
    "GR_NEG_PIE_DATA",
    "GR_PIE_DATA_TOO_LARGE",
    "GR_PIE_DATA_TOO_SMALL",
    "GR_TOO_FEW_PLANE_POINTS",
    "GR_NON_PLANAR_PART",
    "GR_STRANGE_3D_PT",
    "GR_TEXT_BEG_WITH_SUBSCR",
    "GR_TEXT_END_WITH_SUBSCR",
    "GR_TEXT_END_WITH_SUPER",
    "GR_TEXT_END_WITH_BSLASH",
    "GR_MISMATCHED_BRACES",
    "GR_MISPLACED_CL_BRACE",
    "GR_MISPLACED_NL",
    "GR_WINDOW_TOO_SMALL",
    "GR_COMPASS_TOO_SMALL",
    "GR_DEGENERATE_BARS",
    "GR_TOO_FEW_CONTOURS",
    "GR_VECNORM_ERROR",
    "GR_MAKE_NULL_LIST",
    "GR_REMOVE_NULL_LIST",
    "GR_REMOVE_NULL_ITEM",
    "GR_SEARCH_NULL_LIST",
    "GR_SEARCH_FUNC_NULL",
    "GR_SHOW_NULL_LIST",
    "GR_SHOW_FUNC_NULL",
    "GR_UNKNOWN_TYPE",
    "GR_INFINITE_ERR",
    "GR_INFINITESIMAL_ERR",
    "GR_LOG_OF_NEG_DATA",
    "GR_NON_STRING",
    "GR_UNPLACED_ANNOT",
    "GR_ERROR_CELL",
    "GR_NULL_WINDOW",
    "GR_XY_DATA_MISMATCH",
    "GR_XY_ACC_NONNUMERIC",
    "GR_SKEW_DISABLE",
    "GR_SKEW_ENABLE",
    "MAX_SHEETS_ERROR",
    "GR_X_AXIS",
    "GR_Y_AXIS",
    "GR_AUX_Y_AXIS",
    "GR_Z_AXIS",
    "GR_R_AXIS",
    "CLEAR_MSG",
    "COPY_MSG",
    "MOVE_MSG",
    "EDIT_MSG",
    "INPUT_MSG",
    "SET_VERTICAL_PAGE_BREAK_MSG",
    "SET_HORIZONTAL_PAGE_BREAK_MSG",
    "INSERT_SHEETS_MSG",
    "INSERT_COLUMNS_MSG",
    "INSERT_ROWS_MSG",
    "DELETE_SHEETS_MSG",
    "DELETE_COLUMNS_MSG",
    "DELETE_ROWS_MSG",
    "MOVING_MSG",
    "COPYING_FORM_MSG",
    "COPYING_VALUE_MSG",
    "UNUSED_423",
    "EXPORT_ERROR",
    "EXPORT_MSG",
    "EXTRACT_MSG",
    "FIND_MSG",
    "LOCALE_ATTRIB_TRUNC",
    "MONETARY_ATTRIB_TRUNC",
    "GR_X_RANGE",
    "GR_Y_RANGE",
    "GR_Z_RANGE",
    "GR_Y_LO_RANGE",
    "GR_Y_HI_RANGE",
    "GR_Y_MEDIAN_RANGE",
    "GR_Y_LOWER_VARIANCE_RANGE",
    "GR_Y_UPPER_VARIANCE_RANGE",
    "GR_ANNOTATE_RANGE",
    "PRINT_MSG",
    "GR_EDIT_GRAPH",
    "GR_VIEW_GRAPH",
    "HELP_MSG",
    "PASTE_MSG",
    "IMPORT_MSG",
    "UNTITLED_MSG",
    "SAVE_MSG",
    "OPEN_MSG",
    "GOTO_MSG",
    "COLUMN_HIDDEN_MSG",
    "NAMED_RANGE_MSG",
    "NO_RANGE_SPECIFIED",
    "ROW_TITLES_MSG",
    "COLUMN_TITLES_MSG",
    "PRINT_AREA_MSG",
    "RECALC_OPTIONS_MSG",
    "SORT_MSG",
    "LOCK_TITLES_MSG",
    "UNLOCK_TITLES_MSG",
    "NEW_MSG",
    "WARNING_PREFIX_MSG",
    "ERROR_PREFIX_MSG",
    "GR_DATASET_NUMBER_MSG",
    "VALUES_COPIED_MSG",
    "FORMULAS_COPIED_MSG",
    "CELLS_MOVED_MSG",
    "GR_STACKED_GRAPH_DATASET_MSG",
    "GR_HISTOGRAM_DATASET_MSG",
    "GR_PIECHART_DATASET_LABEL_MSG",
    "GR_PIECHART_DATASET_SLICE_MSG",
    "GR_PIECHART_DATASET_MSG",
    "GR_POLAR_DATASET_RADIAL_MSG",
    "GR_POLAR_DATASET_ANGULAR_MSG",
    "GR_POLAR_DATASET_MSG",
    "GR_WESTINGHOUSE_DATASET_Y_MSG",
    "GR_WESTINGHOUSE_DATASET_X_MSG",
    "GR_WESTINGHOUSE_DATASET_MSG",
    "GR_BOX_DATASET_Y_MSG",
    "GR_BOX_DATASET_YLO_MSG",
    "GR_BOX_DATASET_YHI_MSG",
    "GR_BOX_DATASET_YMEDIAN_MSG",
    "GR_BOX_DATASET_YLO_VAR_MSG",
    "GR_BOX_DATASET_YHI_VAR_MSG",
    "GR_BOX_DATASET_X_MSG",
    "GR_BOX_DATASET_MSG",
    "GR_HILO_DATASET_Y_MSG",
    "GR_HILO_DATASET_YLO_MSG",
    "GR_HILO_DATASET_YHI_MSG",
    "GR_HILO_DATASET_X_MSG",
    "GR_HILO_DATASET_MSG",
    "GR_BAR_MSG",
    "GR_BAR_DATASET_Y_MSG",
    "GR_BAR_DATASET_X_MSG",
    "GR_BAR_DATASET_MSG",
    "GR_SCATTER_DATASET_Y_MSG",
    "GR_SCATTER_DATASET_X_MSG",
    "GR_SCATTER_DATASET_MSG",
    "GR_XY_DATASET_Y_MSG",
    "GR_XY_DATASET_X_MSG",
    "GR_XY_DATASET_MSG",
    "GR_STACKED_XY_DATASET_Y_MSG",
    "GR_STACKED_XY_DATASET_X_MSG",
    "GR_STACKED_XY_DATASET_MSG",
    "GR_STACKED_BAR_MSG",
    "GR_STACKED_BAR_DATASET_Y_MSG",
    "GR_STACKED_BAR_DATASET_X_MSG",
    "GR_STACKED_BAR_DATASET_MSG",
    "GR_HISTOGRAM_DATASET_X_MSG",
    "GR_CONTOUR_DATASET_Z_MSG",
    "GR_CONTOUR_DATASET_X_MSG",
    "GR_CONTOUR_DATASET_Y_MSG",
    "GR_CONTOUR_DATASET_MSG",
    "GR_SURFACE_DATASET_Z_MSG",
    "GR_SURFACE_DATASET_X_MSG",
    "GR_SURFACE_DATASET_Y_MSG",
    "GR_SURFACE_DATASET_MSG",
    "GR_GRAPH_ANNOTATION_MSG",
    "PORT_ID_MSG",
    "MSG_CYCLE",
    "MSG_NA",
    "MSG_PERCENT",
    "MSG_FORMAT",
    "MSG_GRAPH",
    "MSG_IMAGE",
    "MSG_CELLTYPE",
    "MSG_OVERFLOW",
    "MSG_UNIMPLEMENTED",
    "MSG_DATE",
    "MSG_TIME",
    "EXP_UNDERFLOWS",
    "REGEX_NO_PREVIOUS",
    "REGEX_MISSING_RBRACKET",
    "REGEX_EMPTY_CLOSURE",
    "REGEX_ILLEGAL_CLOSURE",
    "REGEX_TOO_MANY_PARENS",
    "REGEX_NULL_PATTERN_PARENS",
    "REGEX_UNMATCHED_RPAREN",
    "REGEX_NULL_PATTERN_ANGLES",
    "REGEX_CYCLICAL_REFERENCE",
    "REGEX_UNDETERMINED_REFERENCE",
    "REGEX_UNMATCHED_LPAREN",
    "REMOTE_CONNECTION_LOST",
    "MSG_MACRO_EDITOR",
    "MSG_CHOOSE_FILE",
    "MSG_CANNOT_SAVE",
    "MSG_CANNOT_WRITE_ENTIRE",
    "MSG_SAVED_FILE",
    "MSG_NO_SELECTION",
    "MSG_NO_TEXT",
    "MSG_SEARCH_PATTERN",
    "MSG_PATTERN_NOT_FOUND",
    "MSG_PATTERN_FOUND",
    "MSG_FOUND_OCCUR",
    "MSG_MADE_REPLACE",
    "MSG_CANNOT_READ",
    "MSG_CANNOT_READ_ENTIRE",
    "MSG_LOADED",
    "MSG_OPEN_FILE",
    "MSG_SAVE_FILE",
    "MSG_NO_NAME",
    "NO_MENU_ITEM_CALLBACK",
    "XLS_WRONG_VERSION",
    "XLS_PARSE_ERROR",
    "XLS_READING_RECORD",
    "XLS_UNKNOWN_EXCEL_FORMAT",
    "XLS_FILE_ENCRYPTED",
    "XLS_MULTIPLY_DEFINED",
    "XLS_UNDEFINED_REFERENCE",
    "TRUE_MSG",
    "FALSE_MSG",
    "XLS_WRITING_FILE",
    "XLS_COLUMN_TOO_BIG",
    "XLS_ROW_TOO_BIG",
    "XLS_CREATING_MSG",
    "XLS_CLOSING_MSG",
    "XLS_MISSING_RPAREN",
    "XLS_MISSING_COMMA",
    "XLS_UNSUPPORTED_FUNCTION",
    "XLS_INVALID_ARGCOUNT",
    "XLS_INVALID_OPERATOR",
    "WKS_FORMAT_ERROR",
    "NOT_QL_FILE",
    "QL_FORMAT_ERROR",
    "OLD_QELL_GRAPH_MSG",
    "QL3_FILE_ERROR",
    "QL3_DECODE_ERROR",
    "QL3_FILE_WARNING",
    "QL3_BADFORM",
    "QL3_BADFORM_FIX",
    "WKS_SHEET_TOO_BIG",
    "MACRO_RUNTIME_STACK_OVERFLOW",
    "MACRO_RUNTIME_BADTYPE",
    "MACRO_RUNTIME_OVERFLOW",
    "MACRO_RUNTIME_NOFUNCTION",
    "MACRO_RUNTIME_WRONG_ARGS",
    "MACRO_RUNTIME_BADPROPERTY",
    "MACRO_RUNTIME_BADOBJTYPE",
    "MACRO_RUNTIME_NOTMETHOD",
    "MACRO_RUNTIME_NOMODIFY",
    "MACRO_RUNTIME_SUBSCRIPT",
    "MACRO_RUNTIME_STOPPED",
    "MACRO_RUNTIME_ERROR_TEMPLATE",
    "MACRO_ERR_ILLEGAL_STMT",
    "MACRO_ERR_CONTROL_TOO_DEEP",
    "MACRO_ERR_ILLEGAL_DO_STMT",
    "MACRO_ERR_ILLEGAL_ELSE",
    "MACRO_ERR_ILLEGAL_EXIT",
    "MACRO_ERR_MISSING_THEN",
    "MACRO_ERR_MISSING_WEND",
    "MACRO_ERR_EXTRA_CHARS",
    "MACRO_ERR_MISMATCH_DO",
    "MACRO_ERR_ILLEGAL_LOOP_STMT",
    "MACRO_ERR_MISMATCH_FOR",
    "MACRO_ERR_MISMATCH_WEND",
    "MACRO_ERR_BAD_FOR_STMT",
    "MACRO_ERR_BAD_EXPRESSION",
    "MACRO_ERR_BAD_ASSIGN",
    "MACRO_ERR_MISMATCH_PAREN",
    "MACRO_ERR_BAD_GOTO_TARGET",
    "MACRO_ERR_LABEL_REDEFINITION",
    "MACRO_ERR_UNTERMINATED_IF",
    "MACRO_ERR_UNTERMINATED_DO",
    "MACRO_ERR_UNTERMINATED_FOR",
    "MACRO_ERR_UNTERMINATED_WHILE",
    "MACRO_ERR_NESTING_ERROR",
    "MACRO_ERR_GOSUB_NO_RETURN",
    "MACRO_ERR_RETURN_NO_GOSUB",
    "MACRO_ERR_ILLEGAL_IF",
    "MACRO_ERR_ILLEGAL_ENDIF",
    "MACRO_ERR_ILLEGAL_OPERATION",
    "MACRO_ERR_UNREACHABLE",
    "MACRO_ERR_ILLEGAL_NAME",
    "MACRO_ERR_DUPLICATE_NAME",
    "MACRO_ERR_ILLEGAL_TYPE",
    "MACRO_ERR_MISSING_AS",
    "MACRO_ERR_UNDEFINED_LABEL",
    "MACRO_ERR_NESTFUNCS",
    "MACRO_ERR_ILLEGAL_END",
    "MACRO_ERR_ILLEGAL_ENDFUNCTION",
    "MACRO_ERR_MISSING_ENDFUNCTION",
    "MACRO_ERR_NO_FUNCEXIT",
    "MACRO_ERR_NOT_FUNCTION",
    "MACRO_ERR_NOT_OBJECT",
    "MACRO_ERR_NOT_PROPERTY",
    "MACRO_ERR_NOT_METHOD",
    "MACRO_ERR_BAD_SET",
    "MACRO_ERR_ASSIGN_METHOD",
    "MACRO_ERR_ILLEGAL_ENDSUB",
    "MACRO_ERR_MISSING_ENDSUB",
    "MACRO_ERR_MISSING_LPAREN",
    "MACRO_ERR_ILLEGAL_CHAR_RANGE",
    "MACRO_ERR_ILLEGAL_CONST_STMT",
    "MACRO_ERR_NOT_SUB",
    "MACRO_ERR_WRONG_ARGS",
    "MACRO_ERR_TEMPLATE",
    "QL4_TOO_MANY_ROWS",
    "QL4_INVALID_V3_CELL_REF",
    "QL4_TOO_MANY_COLS",
    "QL4_DATA_LOST",
    "INVALID_ZOOM",
    "PRINT_RANGE_EMPTY",
    "CHARSET_UNMAPPABLE",
    "CHARSET_REPLACED",
    "SAVE_CHANGED_CELL",
    "SAVE_CHANGED_CELLS",
    "SAVE_FORMULA_AS_TEXT",
    "SAVE_CELL_LEFT_OUT",
    "SAVE_TEXT_CUT",
    "SAVE_OTHER_SHEET_REF",
    "SAVE_NAME_NOT_HELD",
    "OPEN_CHANGED_CELL",
    "OPEN_CHANGED_CELLS",
    "OPEN_FORMULA_AS_TEXT",
    "OPEN_FORMULA_AS_VALUE",
    "OPEN_VALUE_NOT_KEPT",
    "SAVE_SHEET_NOT_SAVED",
    "SAVE_NOTE_LEFT_OUT",
    "SAVE_NOTES_LEFT_OUT",
    "SAVE_SHEET_NAME_LEFT_OUT",
    "SAVE_NAME_LEFT_OUT",
    "SAVE_NAMES_LEFT_OUT",
    "SAVE_CHARACTERS_REPLACED",
    "WK3_FORMAT_FILE_OF",
    "RESCUE_ENTRY_LEFT_OUT",
    "RESCUE_GRAPH_EDIT",
    "RESCUE_GRAPH_EDIT_LOST",
    "SAVE_GRAPH_EDIT_LEFT_OUT",
    "SAVE_GRAPH_EDITS_LEFT_OUT",
    "QL3_SHEET_IN_CELL_ID",
    "OPEN_READ_IN_PART",
    "OPEN_READ_IN_PART_TITLE",
    "IMPORT_TEXTS_CUT",
    "IMPORT_TEXTS_CUT_COUNT",
    "SAVE_GRAPH_LEFT_OUT",
    "SAVE_GRAPHS_LEFT_OUT",
    "SAVE_CHART_CELL_LEFT_OUT",
    "SAVE_CHART_CELLS_LEFT_OUT",
    "SAVE_PICTURE_LEFT_OUT",
    "SAVE_PICTURES_LEFT_OUT",
    "SAVE_OVERLAY_LEFT_OUT",
    "SAVE_OVERLAYS_LEFT_OUT",
    "SAVE_HIDDEN_ROWS_SHOWN",
    "SAVE_HIDDEN_COLUMNS_SHOWN",
    "SAVE_TITLES_LEFT_OUT",
    "SAVE_VIEW_LEFT_OUT",
    "SAVE_VIEWS_LEFT_OUT",
    "SAVE_CONSTRAINT_LEFT_OUT",
    "SAVE_REFERENCE_LIST_LEFT_OUT",
    "SAVE_COMMENT_LEFT_OUT",
    "CONTROL_CHARACTER_REFUSED",
    "OFF_SHEET_CELL",
    "OFF_SHEET_CELLS",
    "OFF_SHEET_FORMULA",
    "OFF_SHEET_FORMULAS",
    "OFF_SHEET_UNDO",
    "OFF_SHEET_UNDO_COPY",
    "COPY_CELL_NOT_COPIED",
    "COPY_CELLS_NOT_COPIED",
    "IMPORT_CONTROL_CHARACTERS",
    "MSG_PRINT_WRITTEN",
    "PRINT_COLUMNS_CUT",
    "PRINT_ROWS_CUT",
    "PRINT_CHARTS_CUT",
    "UNDO_SHEET_NAME_TAKEN",
    "SHEET_NAME_TAKEN",
};

// The position in this table is the message number, and message_keys must list its keys in the
// same order. A lost comma would join two neighbouring strings and shift all later texts by one,
// and a table shorter than MESSAGE_COUNT still compiles, with null pointers at its end. Entry 0
// also answers for numbers out of range. The conversions in a text, such as %s or %d, are what
// same_conversions holds a replacement to, so a change of them here makes message files written
// for the old text fail that check.
static const char* const builtin_texts[MESSAGE_COUNT] = {
    /* 0 */ "unknown error",
    /* 1 */ "too many simultaneous sheets",
    /* 2 */ "too many simultaneous views",
    /* 3 */ "illegal column width",
    /* 4 */ "illegal row height",
    /* 5 */ "out of memory",
    /* 6 */ "illegal range specification",
    /* 7 */ "illegal cell address specification",
    /* 8 */ "cannot write file",
    /* 9 */ "cannot read file",
    /* 10 */ "cannot allocate color",
    /* 11 */ "cannot get font",
    /* 12 */ "titles already locked",
    /* 13 */ "titles not locked",
    /* 14 */ "no title areas specified",
    /* 15 */ "unsupported .ql file option",
    /* 16 */ "unable to open file",
    /* 17 */ "format error reading file",
    /* 18 */ "wks/wk1 file error",
    /* 19 */ "invalid range name",
    /* 20 */ "too many graph editors",
    /* 21 */ "too many graph viewers",
    /* 22 */ "graph to delete",
    /* 23 */ "graph to edit",
    /* 24 */ "graph to view",
    /* 25 */ "graph to insert",
    /* 26 */ "cannot open help file",
    /* 27 */ "cannot find help topic",
    /* 28 */ "nothing to find",
    /* 29 */ "sheet successfully saved to",
    /* 30 */ "version 2 writes are unsupported",
    /* 31 */ "modified graphs have not been saved",
    /* 32 */ "unknown error",
    /* 33 */ "fatal X server error",
    /* 34 */ "X windows error",
    /* 35 */ "file is not valid XLS format:",
    /* 36 */ "xls file error",
    /* 37 */ "file is not valid WK3 format:",
    /* 38 */ "wk3 file error",
    /* 39 */ "too many sheets to save in requested format",
    /* 40 */ "Internal error in script deletion",
    /* 41 */ "too many iterations",
    /* 42 */ "F must be >= 0",
    /* 43 */ "IEEE Floating Exception (Infinity or NaN)",
    /* 44 */ "formula refers to itself",
    /* 45 */ "\"Life\" and \"Period\" must be integers",
    /* 46 */ "\"Life\" must be > 0",
    /* 47 */ "\"PV\" and \"FV\" must be non-zero",
    /* 48 */ "\"PV\" and \"FV\" must have the same sign",
    /* 49 */ "\"Payment\" and \"FV\" must have the same sign",
    /* 50 */ "\"Payment\" must be non-zero",
    /* 51 */ "\"Period\" must be >= 0",
    /* 52 */ "\"Period\" must be an integer > 0",
    /* 53 */ "\"Rate\" must be greater than -1",
    /* 54 */ "\"Rate\" must be non-zero",
    /* 55 */ "argument is negative",
    /* 56 */ "argument must be an integer",
    /* 57 */ "argument not a cell or range",
    /* 58 */ "argument out of range",
    /* 59 */ "arguments must be numeric",
    /* 60 */ "can not parse condition string",
    /* 61 */ "cash flow series must be a range",
    /* 62 */ "cash flow series must be single column or row",
    /* 63 */ "cell operand contains error condition",
    /* 64 */ "data are linearly dependent",
    /* 65 */ "column offset out of range",
    /* 66 */ "could not find real root",
    /* 67 */ "count must be >= 0",
    /* 68 */ "need at least 3 data points",
    /* 69 */ "need more data points than coefficients",
    /* 70 */ "places must be between 0 and 15",
    /* 71 */ "degrees of freedom must be > 0",
    /* 72 */ "number of points must be a power of 2",
    /* 73 */ "divide by zero",
    /* 74 */ "does not accept arguments",
    /* 75 */ "argument must be > -1 and < 1",
    /* 76 */ "argument must be between -1 and 1",
    /* 77 */ "argument must be between 0 and 170",
    /* 78 */ "argument must be between 0 and 33",
    /* 79 */ "argument must be > 0",
    /* 80 */ "argument must be >= 1",
    /* 81 */ "alarm error",
    /* 82 */ "error in regular expression",
    /* 83 */ "expected a function",
    /* 84 */ "expected an operand",
    /* 85 */ "expected an operator",
    /* 86 */ "extraneous operands",
    /* 87 */ "first argument (\"Rate\") must be numeric",
    /* 88 */ "first argument must be numeric",
    /* 89 */ "floating exception",
    /* 90 */ "function stack overflow",
    /* 91 */ "hexadecimal number larger than 32 bits",
    /* 92 */ "illegal cell or range reference",
    /* 93 */ "illegal operand of \"!=\"",
    /* 94 */ "illegal operand of \"&\"",
    /* 95 */ "illegal operand of \"<=\"",
    /* 96 */ "illegal operand of \"<\"",
    /* 97 */ "illegal operand of \"==\"",
    /* 98 */ "illegal operand of \">=\"",
    /* 99 */ "illegal operand of \">\"",
    /* 100 */ "improper argument type",
    /* 101 */ "improper coefficient type",
    /* 102 */ "improper dimensions",
    /* 103 */ "improper matrix dimensions",
    /* 104 */ "improper range dimensions",
    /* 105 */ "column index refers to an empty cell",
    /* 106 */ "index out of range",
    /* 107 */ "row index refers to an empty cell",
    /* 108 */ "integer parameter out of range",
    /* 109 */ "invalid cell reference",
    /* 110 */ "invalid date",
    /* 111 */ "invalid range reference",
    /* 112 */ "invalid time",
    /* 113 */ "need at least 2 arguments",
    /* 114 */ "lookup failed to produce a match",
    /* 115 */ "magnitude of number too large",
    /* 116 */ "matrix is singular",
    /* 117 */ "matrix must be square",
    /* 118 */ "matrix must be symmetric",
    /* 119 */ "missing condition",
    /* 120 */ "incomplete condition",
    /* 121 */ "modulo divide by zero",
    /* 122 */ "places must be between -15 and 15",
    /* 123 */ "must have \"Cost\" >= \"Salvage\" >= 0",
    /* 124 */ "must have \"Life\" >= \"Period\" >= 1",
    /* 125 */ "need at least 2 cash flow values",
    /* 126 */ "non-hexadecimal digits in string",
    /* 127 */ "non-numeric operand",
    /* 128 */ "non-numeric value in cash flow series",
    /* 129 */ "non-numeric value in matrix",
    /* 130 */ "non-numeric value in vector",
    /* 131 */ "at least one argument must be non-zero",
    /* 132 */ "operand contains error condition",
    /* 133 */ "operand equal to zero",
    /* 134 */ "operand larger than 32 bits",
    /* 135 */ "operand less than or equal to zero",
    /* 136 */ "operand out of range",
    /* 137 */ "operand stack overflow",
    /* 138 */ "operands of \"&\" must be same type",
    /* 139 */ "operands of \"..\" must be cell references",
    /* 140 */ "operator stack overflow",
    /* 141 */ "degree must be between 1 and 10",
    /* 142 */ "pooled sample size must be at least 3",
    /* 143 */ "population size must be at least 1",
    /* 144 */ "ranges must have equal dimensions",
    /* 145 */ "rate found is less than -1",
    /* 146 */ "recursion too deep",
    /* 147 */ "result of expression is a range",
    /* 148 */ "resultant string too long",
    /* 149 */ "row offset out of range",
    /* 150 */ "sample value missing",
    /* 151 */ "sample size must be at least 1",
    /* 152 */ "sample size must be at least 2",
    /* 153 */ "selector out of range",
    /* 154 */ "result is a string",
    /* 155 */ "substring longer than string",
    /* 156 */ "substring not found",
    /* 157 */ "too few arguments",
    /* 158 */ "too many arguments",
    /* 159 */ "unexpected \"?\"",
    /* 160 */ "unknown format",
    /* 161 */ "unmatched left parenthesis",
    /* 162 */ "unmatched right parenthesis",
    /* 163 */ "wrong number of arguments",
    /* 164 */ "function not installed",
    /* 165 */ "remote reference error",
    /* 166 */ "could not open external file",
    /* 167 */ "invalid QELL file access mode",
    /* 168 */ "unable to open QELL file",
    /* 169 */ "specified file is not a valid QELL file",
    /* 170 */ "end-of-file occurred while reading QELL file",
    /* 171 */ "error occurred while reading QELL file",
    /* 172 */ "bad continuation record",
    /* 173 */ "illegal record type specifier",
    /* 174 */ "record contains too many options",
    /* 175 */ "error occurred while writing QELL file",
    /* 176 */ "record line too long",
    /* 177 */ "error decoding option field",
    /* 178 */ "option value illegal or out of bounds",
    /* 179 */ "error decoding record",
    /* 180 */ "record value illegal or out of bounds",
    /* 181 */ "illegal range specifier in View record",
    /* 182 */ "illegal cell identifier in record",
    /* 183 */ "\"v\" option only allowed in formula records",
    /* 184 */ "label missing opening quote",
    /* 185 */ "label missing closing quote",
    /* 186 */ "unrecognized option in record",
    /* 187 */ "unrecognized record type",
    /* 188 */ "unrecognized record subtype",
    /* 189 */ "missing X record in QELL import file or paste buffer",
    /* 190 */ "graph index out of range",
    /* 191 */ "dataset index out of range",
    /* 192 */ "target is not a valid numeric value",
    /* 193 */ "no file specified at end of path name:",
    /* 194 */ "can not access file:",
    /* 195 */ "file is not valid QELL format:",
    /* 196 */ "file is not valid QL format:",
    /* 197 */ "file is not valid WK1 format:",
    /* 198 */ "file is not valid WKS format:",
    /* 199 */ "illegal combination of source/destination range",
    /* 200 */ "would alter protected cells",
    /* 201 */ "cell is protected",
    /* 202 */ "not allowed with protection enabled",
    /* 203 */ "constraint checking not allowed with \"As Needed\" recalculation",
    /* 204 */ "iteration not allowed with \"As Needed\" recalculation",
    /* 205 */ "insert operation would erase all cells",
    /* 206 */ "delete operation would erase all cells",
    /* 207 */ "unable to parse search condition",
    /* 208 */ "unable to parse extract filter",
    /* 209 */ "invalid character in formula",
    /* 210 */ "operator not available in Lotus Mode",
    /* 211 */ "found something unexpected here",
    /* 212 */ "cell reference out of range",
    /* 213 */ "undefined function",
    /* 214 */ "internal error freeing node",
    /* 215 */ "too many arguments to function",
    /* 216 */ "not enough arguments to function",
    /* 217 */ "expected to find \";\" here",
    /* 218 */ "expected to find \":\" here",
    /* 219 */ "expected to find \",\" here",
    /* 220 */ "expected to find \"?\" here",
    /* 221 */ "expected to find \"#\" here",
    /* 222 */ "expected to find \"\\\" here",
    /* 223 */ "expected to find \"+\" here",
    /* 224 */ "expected to find \"-\" here",
    /* 225 */ "expected to find \"*\" here",
    /* 226 */ "expected to find \"/\" here",
    /* 227 */ "expected to find \"%\" here",
    /* 228 */ "expected to find \"|\" here",
    /* 229 */ "expected to find \"^\" here",
    /* 230 */ "expected to find \"&\" here",
    /* 231 */ "expected to find \"!\" here",
    /* 232 */ "expected to find \"~\" here",
    /* 233 */ "expected to find \"<\" here",
    /* 234 */ "expected to find \">\" here",
    /* 235 */ "expected to find \"(\" here",
    /* 236 */ "expected to find \")\" here",
    /* 237 */ "expected to find \"{\" here",
    /* 238 */ "expected to find \"}\" here",
    /* 239 */ "expected to find \"=\" here",
    /* 240 */ "expected to find \"**\" here",
    /* 241 */ "expected to find \"&&\" here",
    /* 242 */ "expected to find \"||\" here",
    /* 243 */ "expected to find \"<<\" here",
    /* 244 */ "expected to find \">>\" here",
    /* 245 */ "expected to find \"<=\" here",
    /* 246 */ "expected to find \">=\" here",
    /* 247 */ "expected to find \"!=\" here",
    /* 248 */ "expected to find \"==\" here",
    /* 249 */ "expected to find \"..\" here",
    /* 250 */ "expected to find a cell reference here",
    /* 251 */ "expected to find a name here",
    /* 252 */ "expected to find a function here",
    /* 253 */ "expected to find a string here",
    /* 254 */ "expected to find a number here",
    /* 255 */ "expected to find a hexadecimal number here",
    /* 256 */ "expected to find a comment here",
    /* 257 */ "expected to find the end of the expression here",
    /* 258 */ "expected to find an error here",
    /* 259 */ "expected to find a \".\" here",
    /* 260 */ "expected to find an operand here",
    /* 261 */ "expected the right hand side of a range here",
    /* 262 */ "constraint not allowed here",
    /* 263 */ "illegal offset",
    /* 264 */ "illegal operator",
    /* 265 */ "operator not allowed here",
    /* 266 */ "token buffer overflow",
    /* 267 */ "undefined symbolic name",
    /* 268 */ "unrepresentable number",
    /* 269 */ "unresolved name in expression",
    /* 270 */ "internal error---unconsumed operands",
    /* 271 */ "start period must be >= 1",
    /* 272 */ "end period must be >= 1",
    /* 273 */ "start period must be <= end period",
    /* 274 */ "invalid period",
    /* 275 */ "fraction must be > 0",
    /* 276 */ "interest rate must be > 0",
    /* 277 */ "periods per year must be >= 1",
    /* 278 */ "settlement date should be < maturity date",
    /* 279 */ "settlement date should be >= issue date",
    /* 280 */ "invalid day count basis",
    /* 281 */ "invalid coupon frequency",
    /* 282 */ "date series must be single column or row",
    /* 283 */ "value and date series must have the same size",
    /* 284 */ "must have issue date < first coupon date < maturity date",
    /* 285 */ "last interest date must be before maturity date",
    /* 286 */ "no mode found",
    /* 287 */ "number not in list",
    /* 288 */ "\"Match Type\" must be 0 for string match",
    /* 289 */ "no match was found",
    /* 290 */ "cash flows must contain positive and negative values",
    /* 291 */ "maturity must be within one year of settlement",
    /* 292 */ "invalid table",
    /* 293 */ "can not find interpolation",
    /* 294 */ "no date may precede the first date",
    /* 295 */ "interest series must be single column or row",
    /* 296 */ "lower limit must be >= 0",
    /* 297 */ "upper limit must be >= 0",
    /* 298 */ "invalid arguments for permutation",
    /* 299 */ "arguments must be positive",
    /* 300 */ "edit cell canceled",
    /* 301 */ "copying values from %s, select destination Range/Address...",
    /* 302 */ "copy values canceled",
    /* 303 */ "copy formulas canceled",
    /* 304 */ "move canceled",
    /* 305 */ "moving from %s, select destination Range/Address...",
    /* 306 */ "No match found in search range",
    /* 307 */ "Refusing Connections",
    /* 308 */ "Accepting Connections",
    /* 309 */ "Connections Locked",
    /* 310 */ "Inactive Channel!",
    /* 311 */ "Closing connection to %s",
    /* 312 */ "Connecting to %s",
    /* 313 */ "Cell",
    /* 314 */ "Error",
    /* 315 */ "%s selected",
    /* 316 */ "Arithmetic overflow occurred while bracketing target",
    /* 317 */ "Arithmetic overflow occurred while seeking target",
    /* 318 */ "Function in target cell produced a non-numeric result",
    /* 319 */ "Variable cell must contain a number",
    /* 320 */ "Target cell must contain a numeric formula",
    /* 321 */ "Target not bracketed after %d iterations",
    /* 322 */ "Target not reached after %d iterations",
    /* 323 */ "Target reached in 1 iteration",
    /* 324 */ "Target reached in %d iterations",
    /* 325 */ "(%d) deleted from sheet",
    /* 326 */ "sheet saved to %s",
    /* 327 */ "There is 1 constraint violation!",
    /* 328 */ "There are %d constraint violations!",
    /* 329 */ "save canceled",
    /* 330 */ "print output queued to printer",
    /* 331 */ "print output to %s complete",
    /* 332 */ "Find Previous",
    /* 333 */ "Find Next",
    /* 334 */ "non-existent object",
    /* 335 */ "unknown object command",
    /* 336 */ "odd character in numeric string",
    /* 337 */ "unexpected number",
    /* 338 */ "too few tick marks specified",
    /* 339 */ "negative max specified for logarithmic axis",
    /* 340 */ "negative min specified for logarithmic axis",
    /* 341 */ "unspecified or invalid",
    /* 342 */ "range should not be a row",
    /* 343 */ "range should not be a column",
    /* 344 */ "range should not be a block",
    /* 345 */ "# of histogram bins not specified; using 10",
    /* 346 */ "histogram data max and min are the same",
    /* 347 */ "label and slice data ranges have different sizes",
    /* 348 */ "X and Y data ranges have different sizes",
    /* 349 */ "X, Y, and Z data ranges have different sizes",
    /* 350 */ "allocating negative-dimensional matrix",
    /* 351 */ "freeing negative-dimensional matrix",
    /* 352 */ "freeing NULL pointer",
    /* 353 */ "X axis minimum set too high",
    /* 354 */ "X axis maximum set too low",
    /* 355 */ "Y axis minimum set too high",
    /* 356 */ "Y axis maximum set too low",
    /* 357 */ "Z axis minimum set too high",
    /* 358 */ "Z axis maximum set too low",
    /* 359 */ "unknown idraw component",
    /* 360 */ "no PostScript description for marker",
    /* 361 */ "requested unknown type of graph",
    /* 362 */ "bad sheet or graph index",
    /* 363 */ "too few points in spline",
    /* 364 */ "negative data in pie chart",
    /* 365 */ "sum of piechart data exceeds graphics INFINITY",
    /* 366 */ "sum of piechart data is zero",
    /* 367 */ "too few points in plane",
    /* 368 */ "non-planar part in surface",
    /* 369 */ "strange (X,Y,Z) point in surface data",
    /* 370 */ "beginning line with subscript command",
    /* 371 */ "ending line with subscript command",
    /* 372 */ "ending line with a superscript command",
    /* 373 */ "ending line with a backslash",
    /* 374 */ "mismatched {}'s",
    /* 375 */ "misplaced }",
    /* 376 */ "misplaced newline",
    /* 377 */ "graph window is too small",
    /* 378 */ "compass window is too small",
    /* 379 */ "bars with the same X coordinate",
    /* 380 */ "too few contour levels were requested",
    /* 381 */ "normalizing zero-length vector",
    /* 382 */ "making null list",
    /* 383 */ "removing NULL list",
    /* 384 */ "removing NULL item",
    /* 385 */ "searching NULL list",
    /* 386 */ "searching list with a NULL function",
    /* 387 */ "showing NULL list",
    /* 388 */ "showing list with a NULL function",
    /* 389 */ "unknown type of graph data",
    /* 390 */ "number is too large",
    /* 391 */ "number is too small",
    /* 392 */ "zero or negative coordinate in logarithmic plot",
    /* 393 */ "non-string in annotation field",
    /* 394 */ "annotation lacks (x,y) position",
    /* 395 */ "contains an error indicator",
    /* 396 */ "NULL graphics pixmap",
    /* 397 */ "stacking different types of data",
    /* 398 */ "cannot stack non-numeric data",
    /* 399 */ "skewing is always ignored",
    /* 400 */ "skewing is always enforced",
    /* 401 */ "maximum number of sheets",
    /* 402 */ "X axis",
    /* 403 */ "Y axis",
    /* 404 */ "Auxiliary Y axis",
    /* 405 */ "Z axis",
    /* 406 */ "R axis",
    /* 407 */ "Clear",
    /* 408 */ "Copy",
    /* 409 */ "Move",
    /* 410 */ "Edit",
    /* 411 */ "Input",
    /* 412 */ "Set Vertical Page Break",
    /* 413 */ "Set Horizontal Page Break",
    /* 414 */ "Insert Sheet(s)",
    /* 415 */ "Insert Column(s)",
    /* 416 */ "Insert Row(s)",
    /* 417 */ "Delete Sheet(s)",
    /* 418 */ "Delete Column(s)",
    /* 419 */ "Delete Row(s)",
    /* 420 */ "moving from %s, select destination Range/Address...",
    /* 421 */ "copying formulas from %s, select destination Range/Address...",
    /* 422 */ "copying values from %s, select destination Range/Address...",
    /* 423 */ "unknown error",
    /* 424 */ "Export error",
    /* 425 */ "Export",
    /* 426 */ "Extract",
    /* 427 */ "Find",
    /* 428 */ "Locale attribute truncated",
    /* 429 */ "Monetary attribute truncated",
    /* 430 */ "X Range",
    /* 431 */ "Y Range",
    /* 432 */ "Z Range",
    /* 433 */ "Y Lo Range",
    /* 434 */ "Y Hi Range",
    /* 435 */ "Y Median Range",
    /* 436 */ "Y Lower Variance Range",
    /* 437 */ "Y Upper Variance Range",
    /* 438 */ "Annotate Range",
    /* 439 */ "Print",
    /* 440 */ "Edit Graph",
    /* 441 */ "View Graph",
    /* 442 */ "Help",
    /* 443 */ "Paste",
    /* 444 */ "Import",
    /* 445 */ "Untitled",
    /* 446 */ "Save",
    /* 447 */ "Open",
    /* 448 */ "Goto",
    /* 449 */ "Column is hidden",
    /* 450 */ "Named Range",
    /* 451 */ "no range specified",
    /* 452 */ "Row Titles",
    /* 453 */ "Column Titles",
    /* 454 */ "Print Area",
    /* 455 */ "Recalc Options",
    /* 456 */ "Sort",
    /* 457 */ "Lock Titles",
    /* 458 */ "Unlock Titles",
    /* 459 */ "New",
    /* 460 */ "WARNING",
    /* 461 */ "ERROR",
    /* 462 */ "data set number",
    /* 463 */ "Values copied from %s to %s",
    /* 464 */ "Formulas copied from %s to %s",
    /* 465 */ "Cells moved from %s to %s",
    /* 466 */ "stacked graph data set",
    /* 467 */ "histogram dataset %d",
    /* 468 */ "piechart dataset %d label",
    /* 469 */ "piechart dataset %d slice",
    /* 470 */ "piechart dataset %d",
    /* 471 */ "polar graph dataset %d radial",
    /* 472 */ "polar graph dataset %d angular",
    /* 473 */ "polar graph dataset %d",
    /* 474 */ "Westinghouse graph dataset %d Y",
    /* 475 */ "Westinghouse graph dataset %d X",
    /* 476 */ "Westinghouse graph dataset %d",
    /* 477 */ "BOX graph dataset %d Y",
    /* 478 */ "BOX graph dataset %d YLO",
    /* 479 */ "BOX graph dataset %d YHI",
    /* 480 */ "BOX graph dataset %d YMEDIAN",
    /* 481 */ "BOX graph dataset %d YLO VARIANCE",
    /* 482 */ "BOX graph dataset %d YHI VARIANCE",
    /* 483 */ "BOX graph dataset %d X",
    /* 484 */ "BOX graph dataset %d",
    /* 485 */ "HILO graph dataset %d Y",
    /* 486 */ "HILO graph dataset %d YLO",
    /* 487 */ "HILO graph dataset %d YHI",
    /* 488 */ "HILO graph dataset %d X",
    /* 489 */ "HILO graph dataset %d",
    /* 490 */ "BAR graph",
    /* 491 */ "BAR graph dataset %d Y",
    /* 492 */ "BAR graph dataset %d X",
    /* 493 */ "BAR graph dataset %d",
    /* 494 */ "SCATTER graph dataset %d Y",
    /* 495 */ "SCATTER graph dataset %d X",
    /* 496 */ "SCATTER graph dataset %d",
    /* 497 */ "XY graph dataset %d Y",
    /* 498 */ "XY graph dataset %d X",
    /* 499 */ "XY graph dataset %d",
    /* 500 */ "STACKED XY graph dataset %d Y",
    /* 501 */ "STACKED XY graph dataset %d X",
    /* 502 */ "STACKED XY graph dataset %d",
    /* 503 */ "STACKED BAR graph",
    /* 504 */ "STACKED BAR graph dataset %d Y",
    /* 505 */ "STACKED BAR graph dataset %d X",
    /* 506 */ "STACKED BAR graph dataset %d",
    /* 507 */ "histogram dataset %d X",
    /* 508 */ "contour graph dataset %d Z",
    /* 509 */ "contour graph dataset %d X",
    /* 510 */ "contour graph dataset %d Y",
    /* 511 */ "contour graph dataset %d",
    /* 512 */ "surface graph dataset %d Z",
    /* 513 */ "surface graph dataset %d X",
    /* 514 */ "surface graph dataset %d Y",
    /* 515 */ "surface graph dataset %d",
    /* 516 */ "graph annotation",
    /* 517 */ "Port %d -- %s",
    /* 518 */ "Cycle!",
    /* 519 */ " NA ",
    /* 520 */ " Percent! ",
    /* 521 */ " Format? ",
    /* 522 */ "*** GRAPH (index = %d) ***",
    /* 523 */ "Image",
    /* 524 */ " CellType? ",
    /* 525 */ "(overflow from cell %s%d)",
    /* 526 */ "***Unimplemented***",
    /* 527 */ " Date! ",
    /* 528 */ " Time! ",
    /* 529 */ "Warning: @EXP underflows in %s%d",
    /* 530 */ "No previous regular expression",
    /* 531 */ "Missing ]",
    /* 532 */ "Empty closure",
    /* 533 */ "Illegal closure",
    /* 534 */ "Too many \\(\\) pairs",
    /* 535 */ "Null pattern inside \\(\\)",
    /* 536 */ "Unmatched \\)",
    /* 537 */ "Null pattern inside \\<\\>",
    /* 538 */ "Cyclical reference",
    /* 539 */ "Undetermined reference",
    /* 540 */ "Unmatched \\(",
    /* 541 */ "remote connection lost",
    /* 542 */ "Macro Editor",
    /* 543 */ "Choose a file",
    /* 544 */ "cannot save file",
    /* 545 */ "cannot write entire file",
    /* 546 */ "file saved",
    /* 547 */ "no selection",
    /* 548 */ "no text",
    /* 549 */ "Search pattern:",
    /* 550 */ "pattern not found",
    /* 551 */ "pattern found",
    /* 552 */ "occurrences found",
    /* 553 */ "replacements made",
    /* 554 */ "cannot read file",
    /* 555 */ "cannot read entire file",
    /* 556 */ "file loaded",
    /* 557 */ "Open File",
    /* 558 */ "Save File",
    /* 559 */ "no file name given",
    /* 560 */ "no callback for menu item",
    /* 561 */ "Version 3-95 required; Version %d detected.",
    /* 562 */ "Cell %s, %s",
    /* 563 */ "reading record",
    /* 564 */ "- file is unknown Excel format and cannot be read",
    /* 565 */ "- file is encrypted and cannot be read",
    /* 566 */ "multiply defined reference",
    /* 567 */ "undefined reference encountered",
    /* 568 */ "TRUE",
    /* 569 */ "FALSE",
    /* 570 */ "writing file",
    /* 571 */ "cell's column index is greater than IV",
    /* 572 */ "cell's row index is greater than 8192",
    /* 573 */ "creating %s",
    /* 574 */ "closing %s",
    /* 575 */ "Missing ')'",
    /* 576 */ "Missing ','",
    /* 577 */ "unsupported function reference",
    /* 578 */ "invalid number of arguments",
    /* 579 */ "Invalid operator : %c",
    /* 580 */ "Format error reading WKS/WK1 file",
    /* 581 */ " %s is not an \"QL\" file!",
    /* 582 */ "format error reading QL file",
    /* 583 */ "Old Qell Graph",
    /* 584 */ "QELL file error, line %d",
    /* 585 */ "QELL error decoding \"%s\" at line %d",
    /* 586 */ "QELL file warning, line %d",
    /* 587 */ "BADFORM: %s",
    /* 588 */ "the formula was kept as text; correct it and enter it again",
    /* 589 */ "cell's sheet index is greater than IV",
    /* 590 */ "macro stack overflow",
    /* 591 */ "macro type mismatch",
    /* 592 */ "macro arithmetic overflow",
    /* 593 */ "macro function not defined",
    /* 594 */ "wrong number of arguments to macro function",
    /* 595 */ "unknown object property",
    /* 596 */ "wrong object type",
    /* 597 */ "not a method of the object",
    /* 598 */ "property cannot be modified",
    /* 599 */ "subscript out of range",
    /* 600 */ "macro stopped",
    /* 601 */ "macro runtime error",
    /* 602 */ "illegal statement",
    /* 603 */ "control statements nested too deeply",
    /* 604 */ "illegal DO statement",
    /* 605 */ "ELSE without IF",
    /* 606 */ "illegal EXIT statement",
    /* 607 */ "missing THEN",
    /* 608 */ "missing WEND",
    /* 609 */ "extra characters at end of statement",
    /* 610 */ "LOOP without DO",
    /* 611 */ "illegal LOOP statement",
    /* 612 */ "NEXT without FOR",
    /* 613 */ "WEND without WHILE",
    /* 614 */ "illegal FOR statement",
    /* 615 */ "illegal expression",
    /* 616 */ "illegal assignment",
    /* 617 */ "mismatched parentheses",
    /* 618 */ "illegal GOTO target",
    /* 619 */ "label defined twice",
    /* 620 */ "IF without END IF",
    /* 621 */ "DO without LOOP",
    /* 622 */ "FOR without NEXT",
    /* 623 */ "WHILE without WEND",
    /* 624 */ "control statements improperly nested",
    /* 625 */ "GOSUB without RETURN",
    /* 626 */ "RETURN without GOSUB",
    /* 627 */ "illegal IF statement",
    /* 628 */ "END IF without IF",
    /* 629 */ "illegal operation",
    /* 630 */ "unreachable statement",
    /* 631 */ "illegal name",
    /* 632 */ "name defined twice",
    /* 633 */ "illegal type",
    /* 634 */ "missing AS",
    /* 635 */ "undefined label",
    /* 636 */ "functions cannot be nested",
    /* 637 */ "illegal END statement",
    /* 638 */ "END FUNCTION without FUNCTION",
    /* 639 */ "FUNCTION without END FUNCTION",
    /* 640 */ "function returns no value",
    /* 641 */ "not a function",
    /* 642 */ "not an object",
    /* 643 */ "not a property",
    /* 644 */ "not a method",
    /* 645 */ "illegal SET statement",
    /* 646 */ "cannot assign to a method",
    /* 647 */ "END SUB without SUB",
    /* 648 */ "SUB without END SUB",
    /* 649 */ "missing (",
    /* 650 */ "illegal character range",
    /* 651 */ "illegal CONST statement",
    /* 652 */ "not a subroutine",
    /* 653 */ "wrong number of arguments",
    /* 654 */ "macro syntax error",
    /* 655 */ "Too many rows to save in requested format",
    /* 656 */ "invalid cell reference in version 3 file",
    /* 657 */ "Too many columns to save in requested format",
    /* 658 */ "Cell address out of range, data lost",
    /* 659 */ "Invalid zoom factor - specify a number between 10 and 400",
    /* 660 */ "Print range is empty (or printing disabled for all sheets)",
    /* 661 */ "character not in the character set:",
    /* 662 */ "characters not in the character set became \"?\":",
    /* 663 */ "sheet saved to %s; 1 cell differs in the file:",
    /* 664 */ "sheet saved to %s; %d cells differ in the file, the first:",
    /* 665 */ "formula saved as text:",
    /* 666 */ "left out:",
    /* 667 */ "text cut:",
    /* 668 */ "refers to another sheet's cells",
    /* 669 */ "names a range the file does not hold",
    /* 670 */ "sheet read from %s; 1 cell differs from the file:",
    /* 671 */ "sheet read from %s; %d cells differ from the file, the first:",
    /* 672 */ "formula kept as text:",
    /* 673 */ "formula not read, its value kept",
    /* 674 */ "value not kept:",
    /* 675 */ "sheet %d of %s not saved",
    /* 676 */ "note of %s left out",
    /* 677 */ "%d notes left out, the first of %s",
    /* 678 */ "sheet name left out",
    /* 679 */ "name %s left out",
    /* 680 */ "%d names left out, the first %s",
    /* 681 */ "characters became \"?\": %d",
    /* 682 */ "(the format file of %s)",
    /* 683 */ "entry into %s not rescued, the cell kept as it was; the text typed:",
    /* 684 */ "graph %s rescued with its editor's unsaved changes",
    /* 685 */ "graph %s not rescued with its editor's unsaved changes: every graph slot is in use",
    /* 686 */ "unsaved changes of the graph editor of %s left out (the editor's Save stores them)",
    /* 687 */ "unsaved changes of %d graph editors left out, the first of %s (each editor's Save stores them)",
    /* 688 */ "cell address with a sheet part (the sheet of a record is set by an S d record):",
    /* 689 */ "%s read in part: line %d and the lines after it not read; saving replaces them",
    /* 690 */ "%s (read in part)",
    /* 691 */ "texts cut to 4095 characters:",
    /* 692 */ "%d, the first %s",
    /* 693 */ "graph %s left out",
    /* 694 */ "%d graphs left out, the first %s",
    /* 695 */ "chart cell %s left out",
    /* 696 */ "%d chart cells left out, the first %s",
    /* 697 */ "picture cell %s left out",
    /* 698 */ "%d picture cells left out, the first %s",
    /* 699 */ "1 overlay left out",
    /* 700 */ "%d overlays left out",
    /* 701 */ "hidden rows shown in the file: %d",
    /* 702 */ "hidden columns shown in the file: %d",
    /* 703 */ "locked titles left out",
    /* 704 */ "1 view left out",
    /* 705 */ "%d views left out",
    /* 706 */ "constraint left out:",
    /* 707 */ "reference list left out:",
    /* 708 */ "comment left out:",
    /* 709 */ "control character not taken:",
    /* 710 */ "1 cell pushed off the sheet: %s",
    /* 711 */ "%d cells pushed off the sheet, the first %s",
    /* 712 */ "1 formula refers off the sheet: %s",
    /* 713 */ "%d formulas refer off the sheet, the first %s",
    /* 714 */ "Undo puts them back",
    /* 715 */ "Undo takes the copy back",
    /* 716 */ "1 cell not copied past the sheet's edge: %s",
    /* 717 */ "%d cells not copied past the sheet's edge, the first %s",
    /* 718 */ "control characters left out:",
    /* 719 */ "print output to %s written",
    /* 720 */ "columns cut, wider than the %s the page leaves them:",
    /* 721 */ "rows cut, taller than the %s the page leaves them:",
    /* 722 */ "charts cut:",
    /* 723 */ "sheet name %s is taken; Undo put the sheet back as",
    /* 724 */ "sheet name taken by another sheet:",
};

// Texts that replace the built-in ones (from the message file); null where the
// built-in text stands.
static char* replaced_texts[MESSAGE_COUNT];

// Maps a number outside the table to 0, so that both tables can be indexed with the result: -1 and
// MESSAGE_COUNT each give 0, the entry "unknown error".
static int valid_message(int number) { return number >= 0 && number < MESSAGE_COUNT ? number : 0; }

// The pointer returned belongs to the catalogue and must not be freed by the caller. For a
// built-in text it stays good for the whole run. For a replaced text it lasts until
// reset_message_catalogue, or until load_message_file installs another text for the same number; a
// change of character set rewrites the bytes behind it but leaves the pointer alone.
const char* message_text(int number) {
    number = valid_message(number);
    return replaced_texts[number] ? replaced_texts[number] : builtin_texts[number];
}

// Keys are constant and are not touched by a message file, so a report line begins with the same
// word in whatever language its text is. The files themselves are matched against these keys.
const char* message_key(int number) { return message_keys[valid_message(number)]; }

// Fills the text of the message, replaced or built-in, through expand_template and hands back that
// function's result. A null text is passed on as an empty string, so callers whose message has no
// %s may give null; callers whose message has no number pass any value, as report_emergency_file
// does with 0.
char* expand_message(char* out, unsigned long out_size, int message, const char* text, long number) {
    return expand_template(out, out_size, message_text(message), text ? text : "", number);
}

// A message file in UTF-8 keeps its texts as read here; replaced_texts holds
// them converted into the set of the program's texts, again whenever that
// set changes. A text converts to one byte a character in every set, so it
// is converted in place: the pointers message_text gave stay good.
static char* utf8_texts[MESSAGE_COUNT];
// The set that the converted texts in replaced_texts were last made for; refresh_message_texts
// compares it with the current set to skip needless work. The reset leaves it as it is, which does
// no harm: with utf8_texts empty it is not consulted, and the next UTF-8 file runs a conversion
// that sets it anew.
static CharsetCode converted_for = 0;
// An owned copy of the path of the UTF-8 message file loaded last, kept because the report of
// replaced characters may be made long after load_message_file has returned and its caller's
// string is gone.
static char* message_file_path = nullptr;
// The set is known once select_charset has run; until then the report of
// replaced characters waits for it.
static bool charset_known = false;
// True from the loading of a UTF-8 file before the set is known until refresh_message_texts has
// run its conversion. While it is true the texts have been converted for whatever set was current
// at the load, and nobody has been told about characters lost.
static bool report_pending = false;

// Puts the catalogue back to its built-in texts and frees what the message files brought. Pointers
// that message_text gave out for replaced texts are dead after this, so callers must not hold them
// across it. Each slot is set to null right after its block is freed; message_text takes null as
// "use the built-in text", and a later load or reset would otherwise free the block a second time.
void reset_message_catalogue() {
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
        QLfree(replaced_texts[i]);
        replaced_texts[i] = nullptr;
        QLfree(utf8_texts[i]);
        utf8_texts[i] = nullptr;
    }
    QLfree(message_file_path);
    message_file_path = nullptr;
    report_pending = false;
    // The set counts as unknown again, so a UTF-8 file loaded after a reset holds back its report
    // until the next refresh_message_texts.
    charset_known = false;
}

// Converts the UTF-8 texts into the set; the number of characters replaced.
static size_t convert_message_file_texts() {
    // The count covers the UTF-8 texts of the whole catalogue, not just those of the file loaded
    // last, since one pass converts them all. The originals in utf8_texts stay untouched: a
    // character that became a replacement in one set can come back when the next set has it, which
    // would be impossible if the converted text were converted again.
    size_t replaced = 0;
    std::string converted;
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
        // Both halves are needed: the UTF-8 original to read from and the block in replaced_texts
        // to write into. A number whose text came from a file that is not UTF-8 has no original
        // and keeps its bytes in every set.
        if (!utf8_texts[i] || !replaced_texts[i]) continue;
        replaced += utf8_to_charset_replacing(utf8_texts[i], &converted);
        // The text's block was made for the UTF-8 text, which is no shorter.
        const size_t length = std::min(strlen(utf8_texts[i]), converted.size());
        // Overwrites the text inside its own block, which has room for the UTF-8 length and a
        // terminator. A text of one two-byte character has a block of 3 bytes; converted to 1
        // byte, it fills the first byte and the terminator goes into the second. The limit taken
        // above keeps the copy inside the block even if a conversion came out longer. Allocating a
        // new block here would break pointers that callers got from message_text.
        memcpy(replaced_texts[i], converted.data(), length);
        replaced_texts[i][length] = '\0';
    }
    // Set even when the loop found nothing to convert, so that the comparison in
    // refresh_message_texts speaks of the last pass and not of the last text.
    converted_for = text_charset();
    return replaced;
}

// To be called once the character set has been chosen and after each later change of it. The first
// call also marks the set as known, which it does before the early return, so that a message file
// loaded afterwards reports its replaced characters at once instead of waiting.
void refresh_message_texts() {
    charset_known = true;
    bool any = false;
    for (const char* text : utf8_texts) any = any || text;
    // Without a UTF-8 text there is nothing to convert. Otherwise the pass is skipped when the
    // texts already fit the set, unless a report is still due. In that case the conversion runs
    // again even for an unchanged set, because load_message_file did not keep the count of its
    // first pass and the report needs to know whether any character was replaced.
    if (!any || (converted_for == text_charset() && !report_pending)) return;
    const size_t replaced = convert_message_file_texts();
    if (report_pending && replaced > 0)
        report_error(0, SEVERITY_WARNING, REPORT_STDERR, nullptr, CHARSET_REPLACED, message_file_path);
    // The warning is given at most once for a load that had to wait. Later changes of the set
    // convert the texts again but drop the count without a report.
    report_pending = false;
}

// ---------------------------------------------------------------------------
// The reporter.

static int quiet_reporting;
// Set by report_error, also in quiet mode, and cleared by set_quiet_error_reporting alone. It
// therefore answers "since the last call of that function", not "by the last operation".
static int error_seen;
// The number as the caller gave it, before valid_message maps a bad one to 0, so it can differ
// from the message whose text was shown.
static int last_message;
// The severity of the last report that was shown or recorded. Reports swallowed by quiet mode do
// not change it, and neither does set_quiet_error_reporting. Its one use is to drop a repeated
// 1001 in report_error.
static int last_severity;

// Counts characters without the terminator. Buffers for a line add 1 for it, and
// write_line_to_stderr adds 2 because it appends a newline as well; format_report_line relies on
// its caller having given MAX_REPORT_LINE + 1 bytes.
constexpr int MAX_REPORT_LINE = 4095;
// A relative name on purpose of the code below: it is joined to a folder prefix, and an empty
// prefix leaves it in the current folder. The size of the name buffer in save_emergency_file_in is
// derived from it.
constexpr char EMERGENCY_FILE[] = "QELL.SAVE";
// The numbered names tried after it: QELL.SAVE.1 up to this.
constexpr int EMERGENCY_FILE_NUMBERS = 9999;

// The temporary file of a running emergency save, so that a fatal report
// raised by the save itself can remove it.
static int emergency_save_running;
// A folder prefix has at most PATH_MAX - 1 bytes, and the 32 extra bytes hold the 16 characters of
// the temporary name with its terminator, so a prefix that fits its own array also fits here. The
// path is of use to report_error just while emergency_save_running is set; afterwards the old text
// stays in the array but names a file already removed.
static char emergency_temp_path[PATH_MAX + 32];

// Switches quiet mode on or off and begins a new watch in either case by clearing the record of
// errors. A caller that wants to know whether something failed must therefore ask
// error_was_reported before it switches quiet mode off again. The value returned is the flag just
// set, not the previous one, so nested users cannot restore the old state from it.
int set_quiet_error_reporting(int flag) {
    quiet_reporting = flag;
    error_seen = 0;
    last_message = 0;
    return flag;
}

// Nonzero once report_error has been called since the last set_quiet_error_reporting, whatever the
// severity, warnings included.
int error_was_reported() { return error_seen; }

// Gives 0 after set_quiet_error_reporting, which is also the number of a real message;
// error_was_reported tells the two cases apart.
int last_reported_message() { return last_message; }

// What stands between the two ends of a detail too long for the line.
constexpr char DETAIL_GAP[] = "...";
// The sizeof of the array counts its terminator, hence the 1 taken off: 3 for the three dots.
constexpr size_t DETAIL_GAP_LENGTH = sizeof DETAIL_GAP - 1;

// The report line of report_error (at most MAX_REPORT_LINE characters):
// the key, the prefix, the name when given, the text and the detail. A
// detail too long for the line loses its middle, not its end: a path's
// detail ends with the system's reason, which must stay readable.
static void format_report_line(char* line, int severity, const char* name, int message, const char* detail) {
    // Mapped once here so that the key and the text in the line belong to the same entry. The
    // severity is used for nothing but the choice between the two prefixes, which are catalogue
    // texts themselves and so may come from the message file.
    message = valid_message(message);
    const char* prefix = message_text(severity == SEVERITY_WARNING ? WARNING_PREFIX_MSG : ERROR_PREFIX_MSG);
    int length;
    if (name)
        length = snprintf(line, MAX_REPORT_LINE + 1, "%s: %s: %s - %s ", message_key(message), prefix, name,
                          message_text(message));
    else
        length = snprintf(line, MAX_REPORT_LINE + 1, "%s: %s: %s ", message_key(message), prefix,
                          message_text(message));
    // snprintf returns the length the whole text would have had, or a negative value on failure.
    // Both must be brought into the range 0 to MAX_REPORT_LINE before the value serves as an
    // index: a head of 5000 characters was cut to 4095 in the buffer, yet length would still say
    // 5000.
    if (length < 0) length = 0;
    if (length > MAX_REPORT_LINE) length = MAX_REPORT_LINE;
    line[length] = '\0';
    if (detail) {
        // What the head leaves of the line. For "BAD_FILE_WRITE: ERROR: cannot write file " the
        // head has 41 characters, so 4054 remain. The subtraction cannot go below zero, because
        // length was limited above.
        const size_t room = MAX_REPORT_LINE - length;
        const size_t detail_length = strlen(detail);
        char* out = line + length;
        if (detail_length <= room) {
            memcpy(out, detail, detail_length);
            out[detail_length] = '\0';
        } else if (room <= DETAIL_GAP_LENGTH) {
            // With room for three characters or fewer the dots would leave nothing of the detail,
            // so its first bytes are taken without them. With no room at all this copies nothing
            // and writes the terminator again.
            memcpy(out, detail, room);
            out[room] = '\0';
        } else {
            // The first third of the room from the head, the rest from the end.
            const size_t kept = room - DETAIL_GAP_LENGTH;
            // The tail takes what the division leaves over, so the parts fill the room exactly.
            // With 4054 characters of room and a detail of 5000, kept is 4051, head 1350 and tail
            // 2701, and 1350 + 3 + 2701 is 4054 again. Since the detail is longer than the room,
            // head and tail cannot overlap in it.
            const size_t head = kept / 3, tail = kept - head;
            memcpy(out, detail, head);
            memcpy(out + head, DETAIL_GAP, DETAIL_GAP_LENGTH);
            memcpy(out + head + DETAIL_GAP_LENGTH, detail + detail_length - tail, tail);
            out[room] = '\0';
        }
    }
}

// A line and a newline on standard error through the file descriptor, not
// the stream: the emergency save also runs in a child forked by a crashed
// process, which may have stopped inside a stream call with the stream's
// lock taken.
static void write_line_to_stderr(const char* text) {
    // Room for a full report line, the newline and the terminator. A longer text would lose its
    // end and the newline with it, so callers pass lines built in buffers of MAX_REPORT_LINE + 1
    // bytes.
    char line[MAX_REPORT_LINE + 2];
    snprintf(line, sizeof line, "%s\n", text);
    const char* rest = line;
    size_t left = strlen(line);
    while (left > 0) {
        // write may take just part of the bytes, for instance when standard error is a pipe, so
        // the loop goes on from where it stopped. An interrupting signal is no failure and the
        // same rest is tried again. Any other error, or a write of nothing, ends the loop: there
        // is no other place left to report it, and going on could loop without end.
        const ssize_t written = write(STDERR_FILENO, rest, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        rest += written;
        left -= static_cast<size_t>(written);
    }
}

// The emergency file name of a number: QELL.SAVE for 0, else QELL.SAVE.n.
static void emergency_file_name(int number, char* out, size_t size) {
    // Number 0 has no suffix, so the first save in a folder gets the plain name and the next ones
    // QELL.SAVE.1, QELL.SAVE.2 and so on. The functions that look for a free name count upwards
    // from 0 and depend on this order.
    if (number == 0) snprintf(out, size, "%s", EMERGENCY_FILE);
    else snprintf(out, size, "%s.%d", EMERGENCY_FILE, number);
}

// One folder an emergency save tries: the prefix of its files' paths (empty
// for the current folder, so that a save there needs no path of it) and
// the prefix the reports show (the full path, when it can be had).
struct EmergencyFolder {
    // Used to open, link and look at files, and ends with "/" unless it is empty. An empty prefix
    // makes the paths relative, so a save into the current folder works even when the full path of
    // that folder is too long or cannot be found out.
    char prefix[PATH_MAX];
    char shown[PATH_MAX + 1];  // a folder of PATH_MAX - 1 bytes and its "/"
};

// The path of an emergency file name in the folder (the prefix given).
static bool emergency_path(const char* prefix, const char* name, char* out, size_t size) {
    // snprintf returns the length the full path needs. A value that reaches size means the path
    // was cut, and a cut path could name a different file, so the callers treat false as "cannot
    // be used" and do not touch the file system with it.
    const int length = snprintf(out, size, "%s%s", prefix, name);
    return length >= 0 && static_cast<size_t>(length) < size;
}

// The name the save would have taken in the folder: the first one that
// nothing has (QELL.SAVE when even that cannot be looked at).
static void first_free_emergency_name(const EmergencyFolder& folder, char* out, size_t size) {
    char path[PATH_MAX + 32];
    // Serves the failure reports alone and reserves nothing, so the name may be taken by someone
    // else a moment later. The lstat call looks at a symbolic link itself and not at its target,
    // so a link that points nowhere counts as a taken name, just as it does for link in
    // take_free_emergency_name. Any failure of lstat ends the search, not just a missing file: in
    // a folder that cannot be entered the very first name is the answer.
    for (int number = 0; number <= EMERGENCY_FILE_NUMBERS; ++number) {
        emergency_file_name(number, out, size);
        struct stat status;
        if (!emergency_path(folder.prefix, out, path, sizeof path) || lstat(path, &status) != 0) return;
    }
    emergency_file_name(0, out, size);
}

// Gives the complete temporary file the first emergency file name that is
// free in the folder, never replacing or following anything that has one
// of the names (a hard link, or a rename that refuses an existing name,
// fails on any existing entry, a symbolic link included). The name taken,
// or the last one tried, goes to out; false, with the system's reason in
// reason, when none could be taken.
static bool take_free_emergency_name(const EmergencyFolder& folder, const char* temp, char* out, size_t size,
                                     int* reason) {
    char path[PATH_MAX + 32];
    *reason = EEXIST;
    // Tries the names by taking them instead of looking first, because another process could
    // create a file between a look and the taking. Each number costs one system call or two, and
    // the loop ends at the first success or at the first failure that is not about an existing
    // name.
    for (int number = 0; number <= EMERGENCY_FILE_NUMBERS; ++number) {
        emergency_file_name(number, out, size);
        // Higher numbers only make the path longer, so there is no point in trying them once one
        // does not fit.
        if (!emergency_path(folder.prefix, out, path, sizeof path)) {
            *reason = ENAMETOOLONG;
            return false;
        }
        // On success the file has two names, the temporary one and this one, and the caller
        // removes the temporary one. An existing entry makes the call fail with EEXIST and sends
        // the loop to the next number. Any other failure may just mean that the file system has no
        // hard links, so the rename below gets its chance before the folder is given up.
        if (link(temp, path) == 0) return true;
        if (errno == EEXIST) continue;
        // A file system without hard links.
        if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return true;
        // The rename found the name taken when errno is EEXIST, and the next number is tried.
        // Other errors, such as a missing permission or a rename without replacement that is not
        // supported, would come back for the other names too, so they end the search and go to the
        // report.
        if (errno != EEXIST) {
            *reason = errno;
            return false;
        }
    }
    // Reached when QELL.SAVE and its 9999 numbered names all exist. The reason is still the EEXIST
    // set at the start, and out holds QELL.SAVE.9999, the last name tried.
    return false;
}

// "sheet saved to" and the emergency file's full path on standard error.
static void report_emergency_file(const EmergencyFolder& folder, const char* name) {
    // Built from the shown prefix and not from the one used for the files, which is empty for the
    // current folder and would not tell the user where to look.
    const std::string path = std::string(folder.shown) + name;
    char line[MAX_REPORT_LINE + 1];
    // The message takes a text and no number, so the 0 is a filler. The line goes out through the
    // file descriptor for the reason given at write_line_to_stderr, and not through report_error,
    // since a rescue that worked is no error.
    expand_message(line, sizeof line, MSG_SHEET_SAVED, path_text(path.c_str()).c_str(), 0);
    write_line_to_stderr(line);
}

// A rescue that could not be written, on standard error: the emergency
// file's full path and the system's reason.
static void report_emergency_failure(const EmergencyFolder& folder, const char* name, int reason) {
    std::string detail = path_text((std::string(folder.shown) + name).c_str());
    // A reason of 0 means that the failure came without an error code; the detail then ends with
    // the path and no misleading system text is added.
    if (reason) detail += ": " + path_text(strerror(reason));
    char line[MAX_REPORT_LINE + 1];
    // Uses the format of report_error without calling it, so a failed rescue changes neither the
    // recorded message nor the recorded severity, is printed even in quiet mode, and cannot start
    // a fatal exit while a further folder may still be tried. The 50 is used here for the choice
    // of the prefix and nothing else.
    format_report_line(line, 50, nullptr, BAD_FILE_WRITE, detail.c_str());
    write_line_to_stderr(line);
}

// Saves the workbook to an emergency file in one folder (null: the current
// one); 1 saved, 0 failed (reported).
static int save_emergency_file_in(int workbook, const char* directory) {
    EmergencyFolder folder;
    // Both start empty so that the folder can be used whatever happens below. For the current
    // folder the prefix stays empty for good, and if no full path can be found either, the reports
    // show the bare file name.
    folder.prefix[0] = folder.shown[0] = '\0';
    if (directory) {
        // "/home/u/" and "/home/u" alike give "/home/u/"; "/" stays "/".
        size_t length = strlen(directory);
        while (length > 1 && directory[length - 1] == '/') --length;
        // The root folder already ends with its "/", and adding another would give "//QELL.SAVE".
        // The precision in the format below stops the copy at length, which leaves trailing
        // slashes out without changing the caller's string.
        const bool root = length == 1 && directory[0] == '/';
        snprintf(folder.prefix, sizeof folder.prefix, "%.*s%s", static_cast<int>(length), directory, root ? "" : "/");
        snprintf(folder.shown, sizeof folder.shown, "%s", folder.prefix);
    } else {
        // Just the shown path is filled in here. A failure of getcwd does not stop the save, since
        // the files of this folder are reached by relative names.
        char current[PATH_MAX];
        if (getcwd(current, sizeof current)) {
            snprintf(folder.shown, sizeof folder.shown, "%s%s", current, strcmp(current, "/") == 0 ? "" : "/");
        } else {
            // A working folder removed since the start has no path any more;
            // the system still tells the one it had, marked as deleted.
            const ssize_t length = readlink("/proc/self/cwd", current, sizeof current - 1);
            // readlink writes no terminator and returns the number of bytes, which is why it was
            // given one byte less than the array: the terminator set below then has a place even
            // when the target fills the rest. Zero or a negative result leaves the shown path
            // empty.
            if (length > 0) {
                static const char deleted[] = " (deleted)";
                size_t end = static_cast<size_t>(length);
                const size_t mark = sizeof deleted - 1;
                // Takes the kernel's mark off the end. For "/home/u/x (deleted)" the length is 19
                // and the mark is 10 characters long; the last 10 match, so end becomes 9 and
                // "/home/u/x" remains. The length must be greater than the mark's, or the
                // comparison would start before the array.
                if (end > mark && memcmp(current + end - mark, deleted, mark) == 0) end -= mark;
                current[end] = '\0';
                // A target that does not begin with "/" is no full path and would mislead in a
                // report, so shown is left empty for it.
                if (current[0] == '/')
                    snprintf(folder.shown, sizeof folder.shown, "%s%s", current, strcmp(current, "/") == 0 ? "" : "/");
            }
        }
    }
    // The array has 26 bytes: 10 for QELL.SAVE with its terminator and 16 more for the dot and the
    // number. The longest name, QELL.SAVE.9999, needs 15. A larger limit for the numbers has to
    // fit in here too.
    char name[sizeof EMERGENCY_FILE + 16];
    // The temporary file lies in the same folder as the final name, because neither a hard link
    // nor a rename can cross from one file system to another. The six X are the part that mkstemp
    // replaces in place, so the array holds the real path afterwards. If the path does not fit, no
    // file has been created yet and there is nothing to remove.
    if (!emergency_path(folder.prefix, "QELL.SAVE-XXXXXX", emergency_temp_path, sizeof emergency_temp_path)) {
        report_emergency_failure(folder, EMERGENCY_FILE, ENAMETOOLONG);
        return 0;
    }
    // Creates a new file of a name that nothing had, so an unfinished save cannot damage an
    // existing file. The descriptor is closed at once since write_emergency_file is given the
    // path; the empty file stays behind and keeps the name occupied. From here on, every way out
    // has to remove it.
    const int fd = mkstemp(emergency_temp_path);
    if (fd < 0) {
        // Kept before the search for a name below, whose system calls set errno themselves and
        // would hide why the file could not be created.
        const int reason = errno;
        first_free_emergency_name(folder, name, sizeof name);
        report_emergency_failure(folder, name, reason);
        return 0;
    }
    close(fd);
    // Tells report_error that a fatal report raised during the write must remove the temporary
    // file and exit instead of starting another save. It is set only after the temporary path is
    // complete, and cleared as soon as the write returns, before that path goes out of use.
    emergency_save_running = 1;
    int reason = 0;
    const int saved = write_emergency_file(workbook, emergency_temp_path, &reason);
    emergency_save_running = 0;
    // Only 1 counts as a complete save. A partial file is removed and does not get an emergency
    // file name, so a file of that name holds a finished save. The name in the report is the one
    // the save would have had.
    if (saved != 1) {
        unlink(emergency_temp_path);
        first_free_emergency_name(folder, name, sizeof name);
        report_emergency_failure(folder, name, reason);
        return 0;
    }
    const bool named = take_free_emergency_name(folder, emergency_temp_path, name, sizeof name, &reason);
    // After a hard link this removes the second name and the data stays under the emergency name.
    // After a rename the temporary name is gone already and the call fails without effect. When no
    // name could be taken it deletes the file itself, and the next folder starts from a fresh
    // write of the workbook.
    unlink(emergency_temp_path);
    if (!named) {
        report_emergency_failure(folder, name, reason);
        return 0;
    }
    report_emergency_file(folder, name);
    return 1;
}

// Saves a workbook with unsaved changes to an emergency file: in the current
// folder, else in the home folder, else in the temporary folder. The
// workbook is written to a new file of a unique name first; only a complete
// save gets the emergency file name, the first one free, so that no earlier
// emergency file is ever replaced. A folder the save cannot write is
// reported before the next one is tried.
int save_emergency_file(int workbook) {
    // An unknown number or a workbook without changes gives 0, the same value as a save that
    // failed in all folders, but without a report. A caller that has to tell these cases apart
    // must look at the workbook itself.
    const Workbook* book = workbook_by_number(workbook);
    if (!book || !book->modified) return 0;
    const char* home = getenv("HOME");
    const char* temporary = getenv("TMPDIR");
    // An unset and an empty TMPDIR both lead to /tmp. If TMPDIR names a folder, /tmp is not tried
    // after it.
    if (!temporary || !temporary[0]) temporary = "/tmp";
    static const char current[] = ".";
    // The order of preference. The entry for the current folder is recognised later by its
    // pointer, not by its text, so a HOME set to "." would still be handled as a named folder. Its
    // text "." is real all the same: stat below needs it to learn which folder the current one is.
    const char* const folders[] = {current, home, temporary};
    // A folder tried already (the home folder may be the current one) is
    // not tried again.
    struct stat tried[3];
    // The array beside it has one place for each entry of folders and has to grow with that list.
    int tried_count = 0;
    for (const char* folder : folders) {
        if (!folder || !folder[0]) continue;  // no home folder
        struct stat status;
        // Folders are compared by device and inode, because different paths can lead to one
        // folder. Started in /home/u with HOME=/home/u/, both entries have the same pair, so the
        // second is skipped and the temporary folder comes next. A folder that stat cannot read is
        // not skipped: the attempt then fails and reports the reason to the user.
        if (stat(folder, &status) == 0) {
            bool seen = false;
            for (int i = 0; i < tried_count; ++i)
                seen = seen || (tried[i].st_dev == status.st_dev && tried[i].st_ino == status.st_ino);
            if (seen) continue;
            // Recorded before the attempt, so a folder whose save fails is not tried and reported
            // a second time under another name.
            tried[tried_count++] = status;
        }
        // Null stands for the current folder and selects the relative paths. The first success
        // ends the loop, so at most one emergency file is left by a call.
        if (save_emergency_file_in(workbook, folder == current ? nullptr : folder)) return 1;
    }
    return 0;
}

// The text and a newline on standard error.
static void print_message_to_stderr(const char* text) {
    // Unlike write_line_to_stderr this goes through the stream, in order with other output written
    // to stderr by the running program. A null text prints an empty line.
    fputs(text ? text : "", stderr);
    fputc('\n', stderr);
}

// Prints the line and ends the process by exit, so functions registered with atexit run and open
// streams are flushed. The status -1 reaches the parent process as 255. Marked as not returning,
// which lets report_error go on without a return after its calls.
[[noreturn]] static void fatal_exit(const char* line) {
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
    exit(-1);
}

// Severities 0 to 9 do not return: the workbook is saved if it has a window, and the process ends.
// Values from SEVERITY_RECORD_ONLY up are remembered without being shown, and the rest go to the
// given destinations. The severity comes back unchanged in every case that returns, so a caller
// can report and return in one statement. The name and the detail may be null; the name stands
// before the message text and the detail after it.
int report_error(int workbook, int severity, int destinations, const char* name, int message,
                 const char* detail) {
    // Recorded before the test for quiet mode, since a quiet caller learns of an error through
    // exactly these two variables.
    error_seen = 1;
    last_message = message;
    // Quiet mode comes before the test for fatal severities, so even a severity of 0 to 9 returns
    // to the caller here, without a save and without an exit. Code that switches quiet mode on has
    // to check error_was_reported itself and must be ready to go on after such a report.
    if (quiet_reporting) return severity;

    char line[MAX_REPORT_LINE + 1];
    format_report_line(line, severity, name, message, detail);

    // Workbook 0 stands for none and is not looked up; the functions that run without a workbook,
    // such as load_message_file, report with it.
    const bool has_window = workbook && workbook_has_window(workbook);
    // Without a window that can take the report, the wanted destinations are replaced by standard
    // error, so the report is not lost. During an emergency save the same happens even with a
    // working window, so that no window code runs in the middle of the save.
    if (!has_window || !window_can_report(workbook) || emergency_save_running) destinations = REPORT_STDERR;

    if (severity >= 0 && severity <= 9) {
        if (emergency_save_running) {
            // The emergency save itself failed fatally: no second save.
            unlink(emergency_temp_path);
            // Does not return, which keeps the code below from calling save_emergency_file again
            // from inside a save that has just failed.
            fatal_exit(line);
        }
        // Comes before the exit because the changes in memory are gone after it. The result is not
        // needed: success and failure have both been printed by then, and the process ends either
        // way. The fatal line itself follows those messages as the last one.
        if (has_window) save_emergency_file(workbook);
        fatal_exit(line);
    }
    // Such a report leaves its traces in the last message and the last severity but prints
    // nothing. Since it changes last_severity, it also separates two reports of severity 1001.
    if (severity >= SEVERITY_RECORD_ONLY) {
        last_severity = severity;
        return severity;
    }
    // Of several reports of severity 1001 in a row only the first is shown. With the severities
    // 1001, 1001, 50, 1001 the second is dropped and the fourth is shown again, because the 50 was
    // stored in last_severity in between.
    if (severity == 1001 && last_severity == 1001) return severity;

    if (destinations & (REPORT_MESSAGE_LINE | REPORT_HOOK | REPORT_DIALOG))
        show_report_in_window(workbook, line, destinations & (REPORT_MESSAGE_LINE | REPORT_HOOK | REPORT_DIALOG));
    // Independent of the window destinations above, so a report can go to both when the caller
    // sets both kinds of bits.
    if (destinations & REPORT_STDERR) print_message_to_stderr(line);
    last_severity = severity;
    return severity;
}

// ---------------------------------------------------------------------------
// The message file.

constexpr int MESSAGE_FILE_LINE = 4096;  // a line is read 4095 bytes at a time
// Limits a replacement text as well: its quoted token may have 255 bytes with the opening quote,
// so at most 254 bytes of text are left, fewer once escapes are resolved.
constexpr int TOKEN_SIZE = 256;          // a key or a quoted text, with its terminator

// The keys sorted ignoring case, and for each letter A..Z the first and one
// past the last position of the keys that begin with it.
static int sorted_keys[MESSAGE_COUNT];
// The range of a letter is half open: letter_first up to, but not including, letter_end. A letter
// with no keys has 0 in both, which makes the search loop run zero times.
static int letter_first[26], letter_end[26];
static int key_index_built;

static void build_key_index() {
    // The keys are constants, so the index is built at the first lookup and stays right for the
    // whole run; reset_message_catalogue has no need to touch it.
    if (key_index_built) return;
    for (int i = 0; i < MESSAGE_COUNT; ++i) sorted_keys[i] = i;
    // Sorts message numbers by the keys they stand for and leaves message_keys in place, since the
    // position there is the number. It must use the same comparison as find_message_key, which
    // stops early on the strength of this order.
    qsort(sorted_keys, MESSAGE_COUNT, sizeof sorted_keys[0], [](const void* a, const void* b) {
        return compare_ignoring_case(message_keys[*static_cast<const int*>(a)],
                                     message_keys[*static_cast<const int*>(b)]);
    });
    for (int letter = 0; letter < 26; ++letter) letter_first[letter] = letter_end[letter] = 0;
    // Runs from the end, so the first key met for a letter is its last one and fixes letter_end,
    // while letter_first is overwritten until the lowest position remains. If the keys with C
    // stood at positions 4 to 6, position 6 would set the end to 7 and the first to 6, then 5 and
    // 4 would lower the first to 4. An end of 0 can serve as "not set yet" because i + 1 is at
    // least 1.
    for (int i = MESSAGE_COUNT - 1; i >= 0; --i) {
        int first = message_keys[sorted_keys[i]][0];
        if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
        if (first < 'A' || first > 'Z') continue;
        int letter = first - 'A';
        if (letter_end[letter] == 0) letter_end[letter] = i + 1;
        letter_first[letter] = i;
    }
    key_index_built = 1;
}

// The message number of a key, ignoring ASCII case; -1 when it is none.
static int find_message_key(const char* token) {
    // The byte is taken as unsigned so that one above 127 does not become negative; it then fails
    // the test for A to Z like a digit, a quote or the terminator of an empty token. That test has
    // to come before the letter is used as an index.
    int first = static_cast<unsigned char>(token[0]);
    if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
    if (first < 'A' || first > 'Z') return -1;
    build_key_index();
    for (int i = letter_first[first - 'A']; i < letter_end[first - 'A']; ++i) {
        int c = compare_ignoring_case(token, message_keys[sorted_keys[i]]);
        if (c == 0) return sorted_keys[i];
        // The keys are in ascending order, so once the token sorts before a key it sorts before
        // those after it as well.
        if (c < 0) break;
    }
    return -1;
}

// Reads the next token of the line at *pos into token (at most 255 bytes; a
// longer one is cut there, with a warning, and the rest of it skipped). An
// empty token means the end of the line.
static void next_token(const char* line, size_t* pos, char* token) {
    // There are three kinds of token: a word of letters, digits and underscores that begins with a
    // letter or digit, a quoted text with its quotes, and any other single character. For the line
    // BAD_RANGE "wrong range" the calls give BAD_RANGE, then "wrong range" still in quotes, so the
    // caller can tell a text from a word. The bytes are read as unsigned for the character tests.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line) + *pos;
    while (*p && is_blank_char(*p)) ++p;
    const unsigned char* start = p;
    if (!*p) {
    } else if (is_letter_char(*p) || is_digit_char(*p)) {
        while (*p && (is_letter_char(*p) || is_digit_char(*p) || *p == '_')) ++p;
    } else if (*p == '"') {
        ++p;
        while (*p && *p != '"' && *p != '\n') {
            // Steps over the backslash so that the next step skips the character it escapes; in
            // "a\"b" the middle quote does not end the token. A backslash just before the newline
            // is not paired, because an unclosed text must still end at the end of its line.
            if (*p == '\\' && p[1] && p[1] != '\n') ++p;
            ++p;
        }
        // The closing quote belongs to the token. It is missing when the line ended first, and the
        // token then simply ends there.
        if (*p == '"') ++p;
    } else {
        ++p;
    }
    // Measured over the whole token, and *pos is set behind all of it even when the copy is cut.
    // Otherwise the rest of a long token would come back as the next one. A long quoted text loses
    // its closing quote by the cut, which load_message_file allows for by also stopping at the
    // terminator.
    size_t length = p - start;
    if (length > TOKEN_SIZE - 1) {
        memcpy(token, start, TOKEN_SIZE - 1);
        token[TOKEN_SIZE - 1] = '\0';
        printf("Warning - Token too long = %s\n", token);
    } else {
        memcpy(token, start, length);
        token[length] = '\0';
    }
    *pos = reinterpret_cast<const char*>(p) - line;
}

// The conversion specifications of a printf format, one after the other,
// each closed by a byte 01, into out; "%%" is literal text and no conversion.
static void conversion_signature(const char* text, char* out, size_t size) {
    // Traced for "(overflow from cell %s%d)": the result is %s, a byte 01, %d and a byte 01, while
    // the words around them leave nothing. Flags, width, precision and length letters are kept, so
    // %5d and %d differ. A space is a flag, so the "% d" in "50% done" counts as a conversion; a
    // literal percent sign has to be written as "%%".
    static const char flags[] = "-+ #0'";
    static const char lengths[] = "hlLqjzt";
    size_t n = 0;
    auto put = [&](char c) {
        // Drops what does not fit and keeps one byte for the terminator, so n stays below size and
        // the closing assignment is inside the array.
        if (n + 1 < size) out[n++] = c;
    };
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        // Both signs are skipped together; otherwise the second one would be taken for the start
        // of a conversion.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char* q = p + 1;
        while (*q && strchr(flags, *q)) ++q;
        while (*q && (*q == '*' || *q == '$' || (*q >= '0' && *q <= '9'))) ++q;
        if (*q == '.') {
            ++q;
            while (*q && (*q == '*' || *q == '$' || (*q >= '0' && *q <= '9'))) ++q;
        }
        while (*q && strchr(lengths, *q)) ++q;
        // The test matters for a text that ends within a conversion, such as one with a single %
        // at its end: q is then at the terminator and must not move past it. The unfinished
        // conversion still goes into the signature and makes the texts differ.
        if (*q) ++q;  // the conversion character (or whatever stands there)
        for (; p < q; ++p) put(*p);
        put('\1');
        // The copy loop has left p at q, the first character after the conversion. Stepping back
        // makes up for the ++p of the outer loop; without it the next character would be passed
        // over, and in "%s%d" that is the second percent sign.
        --p;
    }
    out[n] = '\0';
}

// A replacement text must call for exactly the arguments the built-in text
// does: the same conversions in the same order.
static bool same_conversions(const char* builtin, const char* replacement) {
    // A signature takes at most twice the length of its text, since a conversion adds one byte to
    // the characters it copies. A replacement text has fewer than 256 bytes, so it is not cut
    // here.
    char a[2 * MESSAGE_FILE_LINE], b[2 * MESSAGE_FILE_LINE];
    conversion_signature(builtin, a, sizeof a);
    conversion_signature(replacement, b, sizeof b);
    return strcmp(a, b) == 0;
}

// Each line holds a key and a quoted text. A line that cannot be used is skipped with a warning on
// standard output and the others still count. Texts are gathered first and installed after the
// last line, so messages raised while the file is read still use the catalogue as it was. Several
// files may be loaded in turn: a later one replaces the numbers it names and leaves the rest of
// the earlier ones in force.
void load_message_file(const char* path) {
    FILE* disk = fopen(path, "r");
    if (!disk) {
        // A file that cannot be opened is reported and leaves the catalogue unchanged.
        report_error(0, 50, REPORT_STDERR, nullptr, NO_FILE_ACCESS, path_text(path).c_str());
        return;
    }
    // The whole file decides its encoding: UTF-8 when it is well-formed
    // UTF-8 with a multibyte character, else the set's own bytes.
    std::string content;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, disk)) > 0) content.append(block, got);
    fclose(disk);
    // Decided before the first line is parsed, since one character far down settles how the whole
    // file is read. A file of plain ASCII gives false here and needs no conversion: its bytes are
    // used as they are in whatever set is chosen.
    const bool utf8 = is_multibyte_utf8(content);
    // Lets fgets read lines from the bytes already in memory. The stream works on the buffer of
    // content itself, so content must not be changed or destroyed before the fclose below. An
    // empty file has no buffer worth opening and ends the load without a message.
    FILE* file = content.empty() ? nullptr : fmemopen(content.data(), content.size(), "r");
    if (!file) return;
    // One slot for each message number, all null at first; null later means that the file said
    // nothing usable about that number. The blocks change owner when they are moved into
    // replaced_texts, so they are not freed here.
    char* pending[MESSAGE_COUNT] = {};
    char line[MESSAGE_FILE_LINE];
    char token[TOKEN_SIZE];
    char text[TOKEN_SIZE];
    while (fgets(line, sizeof line, file)) {
        size_t pos = 0;
        next_token(line, &pos, token);
        // A key is accepted in any mix of cases. The number may be 0, the entry for unknown
        // errors, so failure has to be tested as below zero.
        int number = find_message_key(token);
        if (number < 0) {
            printf("Warning - Unknown error tag found = %s\n", token);
            continue;
        }
        next_token(line, &pos, token);
        // The quote is still part of the token, so a missing text, a bare word and a lone sign are
        // all caught by this one test of the first character.
        if (token[0] != '"') {
            printf("Warning - Illegal string found = %s\n", token);
            continue;
        }
        // The text runs to the first double quote that no backslash escapes.
        for (char* p = token + 1; *p; ++p) {
            if (*p == '\\' && p[1]) {
                ++p;
            } else if (*p == '"') {
                *p = '\0';
                break;
            }
        }
        // Runs after the closing quote has been cut off, because the search for that quote has to
        // see the backslashes. The + 1 leaves out the opening quote.
        unescape_c_string(text, token + 1, sizeof text);
        // Checked on the unescaped text, which is the form later used as a template, and against
        // the built-in text rather than the one in force, so an earlier message file has no
        // influence. For "sheet saved to %s" a replacement with no %s, with %d, or with two %s is
        // refused and the text in force stays.
        if (!same_conversions(builtin_texts[number], text)) {
            printf("Warning - Format mismatch for %s\n", message_keys[number]);
            continue;
        }
        // A key given twice in one file: the later line wins, and the text of the earlier one has
        // to be released before its slot is used again.
        QLfree(pending[number]);
        pending[number] = duplicate_string(text);
        next_token(line, &pos, token);
        // Comes after the text has been accepted, so trailing words bring a warning but do not
        // cost the line its effect. An end of line, as an empty token or a newline, is not extra.
        if (token[0] && token[0] != '\n') printf("Warning - Extra token found = %s\n", token);
    }
    fclose(file);
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
        // Numbers the file did not name, or named with a text that was refused, keep what they
        // had, be it built-in or from an earlier file.
        if (!pending[i]) continue;
        QLfree(replaced_texts[i]);
        replaced_texts[i] = pending[i];
        // The original must go together with the text it belonged to. If a file that is not UTF-8
        // replaced a text and the old UTF-8 original stayed, the next conversion would write the
        // old message over the new one, into a block sized for another text. For a UTF-8 file a
        // second copy is made, since the block in replaced_texts is about to be overwritten by the
        // conversion.
        QLfree(utf8_texts[i]);
        utf8_texts[i] = utf8 ? duplicate_string(pending[i]) : nullptr;
    }
    // The bytes of other files are taken to be in the program's set already. The path remembered
    // for a delayed report stays that of the last UTF-8 file.
    if (!utf8) return;
    QLfree(message_file_path);
    message_file_path = duplicate_string(path);
    // Done at once even if the set is not settled, so that the texts are usable in the set current
    // now. The pass takes in the texts of earlier UTF-8 files as well, so the count can include
    // characters that did not come from this file.
    const size_t replaced = convert_message_file_texts();
    // Before the first refresh_message_texts a count would speak of a set that may still change,
    // so the report is left to that function, which converts again and counts anew. Once the set
    // is known the count is final and the warning is given here.
    if (!charset_known) {
        report_pending = true;
    } else if (replaced > 0) {
        report_error(0, SEVERITY_WARNING, REPORT_STDERR, nullptr, CHARSET_REPLACED, path_text(path).c_str());
    }
}

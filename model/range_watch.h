// Watched ranges: hooks that tell watchers about changes to a workbook.
#pragma once

// Action bits of the notifications.
enum WatchAction : int {
    WATCH_PRINT = 0x8000000,
    WATCH_SAVE = 0x1000000,
    WATCH_QUIT = 0x40000000,
};

// Tells the watchers of the whole workbook about the action.
int notify_workbook_watchers(int workbook, int action_bits);

#include "window/sysinfo.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

KernelVersion g_kernel = {0, 0, 0};
ProcessorInfo g_processor = {"unknown", "unknown", "unknown", "unknown"};

void copy_text(char* field, const char* value) {
    snprintf(field, PROCESSOR_TEXT_SIZE, "%s", value);
}

void reset_processor_info(ProcessorInfo* info) {
    copy_text(info->cpu, "unknown");
    copy_text(info->vendor, "unknown");
    copy_text(info->fpu, "unknown");
    copy_text(info->fdiv, "unknown");
}

}  // namespace

int proc_file_readable(const char* path) {
    struct stat status;
    if (lstat(path, &status) != 0) return 0;
    if (!S_ISREG(status.st_mode) || status.st_size != 0) return 0;
    FILE* file = fopen(path, "r");
    if (!file) return 0;
    int c = fgetc(file);
    fclose(file);
    return c == EOF ? 0 : 1;
}

int read_kernel_version(KernelVersion* out) {
    if (!proc_file_readable("/proc/version")) return 0;
    FILE* file = fopen("/proc/version", "r");
    if (!file) return 0;
    int major = 0, minor = 0, patch = 0;
    int fields = fscanf(file, "Linux version %d.%d.%d", &major, &minor, &patch);
    fclose(file);
    if (fields != 3) return 0;
    out->major = major;
    out->minor = minor;
    out->patch = patch;
    return 1;
}

int read_cpu_info(ProcessorInfo* out) {
    if (!proc_file_readable("/proc/cpuinfo")) return 0;
    FILE* file = fopen("/proc/cpuinfo", "r");
    if (!file) return 0;
    reset_processor_info(out);
    for (;;) {
        int c = fgetc(file);
        if (c == EOF) break;
        ungetc(c, file);
        // Key and value are single words; longer words are cut to the buffers.
        char key[64];
        char value[32];
        if (fscanf(file, " %63s : %31s", key, value) != 2) continue;
        if (strcmp(key, "processor") == 0) {
            if (strcmp(value, "0") != 0) break;  // only the first processor's block
        } else if (strcmp(key, "cpu") == 0) {
            copy_text(out->cpu, value);
        } else if (strcmp(key, "vendor_id") == 0 || strcmp(key, "vid") == 0) {
            copy_text(out->vendor, value);
        } else if (strcmp(key, "fdiv_bug") == 0) {
            copy_text(out->fdiv, value);
        } else if (strcmp(key, "fpu") == 0 || strcmp(key, "math") == 0) {
            copy_text(out->fpu, value);
        }
    }
    fclose(file);
    return 1;
}

int read_system_info() {
    if (!read_kernel_version(&g_kernel)) return 0;
    read_cpu_info(&g_processor);
    return 1;
}

void kernel_version(KernelVersion* out) { *out = g_kernel; }
void processor_info(ProcessorInfo* out) { *out = g_processor; }

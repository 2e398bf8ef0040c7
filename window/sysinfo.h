// What the running system tells about itself: the kernel version from
// /proc/version and the first processor from /proc/cpuinfo.
#pragma once
#include <cstdio>

struct KernelVersion {
    int major;
    int minor;
    int patch;
};

constexpr int PROCESSOR_TEXT_SIZE = 64;

// Each text reads "unknown" until /proc/cpuinfo tells otherwise.
struct ProcessorInfo {
    char cpu[PROCESSOR_TEXT_SIZE];
    char vendor[PROCESSOR_TEXT_SIZE];
    char fpu[PROCESSOR_TEXT_SIZE];
    char fdiv[PROCESSOR_TEXT_SIZE];
};

// Reads the kernel version and, when that worked, the processor facts;
// 1 when the kernel version was read, else 0.
int read_system_info();
void kernel_version(KernelVersion* out);
void processor_info(ProcessorInfo* out);
// 1 when the path is a regular file of reported size 0 (as the kernel's
// pseudo files are) from which one character can be read.
int proc_file_readable(const char* path);
int read_kernel_version(KernelVersion* out);
int read_cpu_info(ProcessorInfo* out);
// The scans themselves, on any stream. The kernel version: "Linux version"
// and three numbers joined by dots; 1 when all three were read. The
// processor: " key : value" pairs of single words (keys of up to 63
// characters, values of up to 31; a longer word is skipped whole) until a
// "processor" other than "0"; the texts found are copied into the record.
int parse_kernel_version(FILE* stream, KernelVersion* out);
int parse_cpu_info(FILE* stream, ProcessorInfo* out);

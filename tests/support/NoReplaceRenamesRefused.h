#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace test_support {

// Makes this process's file systems answer as some network ones do: from now on, for every thread
// and for good, a rename that must not replace (renameat2 with RENAME_NOREPLACE) fails with EINVAL
// unattempted (a seccomp filter); other renames go on. For a child process of a test alone
// (ChildTest): nothing takes the filter back. False when the kernel refused the filter.
inline bool refuseRenamesThatNeverReplace();
// As refuseRenamesThatNeverReplace, but the process is killed (SIGSYS) at its first other rename:
// a set-aside then dies between taking the name with its placeholder and the rename into it.
inline bool dieAtTheFirstOtherRename();
// As refuseRenamesThatNeverReplace, but the process is killed (SIGSYS) as it first makes a folder:
// a set-aside of a file with a folder beside it then dies once the file is renamed, as it takes the
// folder's new name with its placeholder.
inline bool dieAtTheFirstFolderMade();

namespace no_replace_detail {

// The filter: a rename that must not replace fails with EINVAL; another is let through or, with
// `otherRenames` SECCOMP_RET_KILL_PROCESS, kills the process; the making of a folder likewise, as
// `folders` says.
inline bool install(unsigned otherRenames, unsigned folders) {
#if defined(__x86_64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif
#if defined(__NR_rename)
    constexpr unsigned kRename = __NR_rename;
#else
    constexpr unsigned kRename = __NR_renameat;
#endif
#if defined(__NR_mkdir)
    constexpr unsigned kMkdir = __NR_mkdir;
#else
    constexpr unsigned kMkdir = __NR_mkdirat;
#endif
    // The low half of the fifth argument, the flags (little-endian).
    constexpr unsigned kFlags = offsetof(seccomp_data, args) + 4 * sizeof(__u64);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 0, 9),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kMkdir, 9, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mkdirat, 8, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kRename, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_NOREPLACE, 2, 0),
        BPF_STMT(BPF_RET | BPF_K, otherRenames),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, folders),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

}  // namespace no_replace_detail

inline bool refuseRenamesThatNeverReplace() {
    return no_replace_detail::install(SECCOMP_RET_ALLOW, SECCOMP_RET_ALLOW);
}

inline bool dieAtTheFirstOtherRename() {
    return no_replace_detail::install(SECCOMP_RET_KILL_PROCESS, SECCOMP_RET_ALLOW);
}

inline bool dieAtTheFirstFolderMade() {
    return no_replace_detail::install(SECCOMP_RET_ALLOW, SECCOMP_RET_KILL_PROCESS);
}

}  // namespace test_support

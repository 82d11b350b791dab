/*
 * CA_QMLog hands its variable arguments to the hook untouched, which C++ cannot express. A jump
 * leaves every argument register and the stack as the caller set them. %al counts the vector
 * arguments, so the scratch register is %r11.
 */

#include <cet.h>

    .text
    .globl  CA_QMLog
    .type   CA_QMLog, @function
    .hidden tessel_log_hook
CA_QMLog:
    .cfi_startproc
    _CET_ENDBR
    movq    tessel_log_hook(%rip), %r11
    testq   %r11, %r11
    jz      1f
    jmp     *%r11
1:  ret
    .cfi_endproc
    .size   CA_QMLog, . - CA_QMLog

    .section .note.GNU-stack, "", @progbits

// The error manager that the image library's libjpeg users share: libjpeg's standard manager
// followed by a recovery point. The error exit reports the library's message as a warning and
// jumps back to that point, so nothing with a destructor may live in the frames between the
// setjmp and the library call.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

struct JPEGErrorManager
{
    jpeg_error_mgr m_Manager;
    jmp_buf m_Recovery;
};

// The error_exit of a JPEGErrorManager: warns with the message and longjmps to m_Recovery.
[[noreturn]] void JPEGErrorExit(j_common_ptr pInfo);

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace symmatrix {

int Descriptor::close() noexcept
{
    if (fd_ < 0) return 0;
    const int result = ::close(release());
    return result == 0 || errno == EINTR ? 0 : errno;
}

void Descriptor::reset() noexcept
{
    if (fd_ >= 0) ::close(release());
}

} // namespace symmatrix

#include "Core/AppIdentity.h"

#include <cstdio>

int main()
{
    std::printf("Quorin %s\n", qPrintable(quorin::AppIdentity::version()));
    return 0;
}

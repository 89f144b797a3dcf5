#include "passport/main/startup.h"

int main(int argc, char **argv)
{
    return RunVelmarod(argc, argv);
}

#include "process_preparation.h"

void prepareProcess()
{
}

#include "documents/DocumentCommands.h"

#include "documents/Module1.h"

void mnuNew_Click() { Module1::CreateDocument(); }

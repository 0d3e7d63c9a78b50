#pragma once
// Makes standard output and standard error carry bytes unchanged.
void SetBinaryStandardStreams();

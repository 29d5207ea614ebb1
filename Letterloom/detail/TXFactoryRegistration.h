#pragma once

// The text framework's factories, registered family by family: each family
// registers its classes from its own source, called once at framework start.

class QVFactories;

void txRegisterTextGeneratorFactories(QVFactories& registry);   // number and file generators
void txRegisterTimeGeneratorFactories(QVFactories& registry);   // timecode and time/date generators
void txRegisterTextBehaviorFactories(QVFactories& registry);    // type-on, crawl, scroll, tracking, motion to forces
void txRegisterTextSequenceFactories(QVFactories& registry);    // the first-generation sequence behaviour
void txRegisterSequenceBehaviorFactories(QVFactories& registry);  // the sequence behaviour

import { packageSuite } from './suite.js';

packageSuite(false);

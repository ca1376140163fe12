import { packageSuite } from './suite.js';

packageSuite(true);
